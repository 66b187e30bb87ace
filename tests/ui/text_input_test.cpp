// Editing over multi-byte letters, password masking, focus and the edit events.
#include "UiFixture.h"
#include "engine/ui/Utf8.h"

using namespace qe;

namespace {

struct EditCase {
    const char* name;
    const char* start;
    size_t caret;  // byte offset before the edits
    std::function<void(TextInput&)> edit;
    const char* want;
    size_t wantCaret;
};

TEST(TextInputEditing, StepsOverWholeLetters) {
    // "ığüş": four two-byte letters.
    const EditCase cases[] = {
        {"backspace at the end", "ığüş", 8, [](TextInput& t) { t.backspace(); }, "ığü", 6},
        {"backspace twice", "ığüş", 8, [](TextInput& t) { t.backspace(), t.backspace(); }, "ığ", 4},
        {"backspace at the start", "ığ", 0, [](TextInput& t) { t.backspace(); }, "ığ", 0},
        {"left then backspace", "ığüş", 8, [](TextInput& t) { t.moveCaret(-2), t.backspace(); },
         "ıüş", 2},
        {"delete forward", "ığüş", 2, [](TextInput& t) { t.deleteForward(); }, "ıüş", 2},
        {"delete at the end", "ığ", 4, [](TextInput& t) { t.deleteForward(); }, "ığ", 4},
        {"insert mid-word", "İe", 2, [](TextInput& t) { t.insert("ç"); }, "İçe", 4},
        {"caret inside a letter snaps back", "ğa", 1, [](TextInput& t) { t.insert("x"); }, "xğa",
         1},
        {"caret past the end is clamped", "ab", 99, [](TextInput& t) { t.backspace(); }, "a", 1},
        {"three- and four-byte letters", "a€😀", 8, [](TextInput& t) { t.backspace(); }, "a€", 4},
        {"moving past both ends", "şu", 2, [](TextInput& t) { t.moveCaret(-5), t.moveCaret(1); },
         "şu", 2},
        {"control characters are dropped", "", 0,
         [](TextInput& t) {
             t.insert(
                 "a\nb\x01"
                 "c\tד");
         },
         "abc ד", 6},
        {"broken UTF-8 is dropped", "", 0, [](TextInput& t) { t.insert("o\xC3k\xFF!"); }, "ok!", 3},
    };
    for (const EditCase& c : cases) {
        Object o("field");
        auto& t = o.addComponent<TextInput>();
        t.setTextWithoutNotify(c.start);
        t.caret = c.caret;
        c.edit(t);
        EXPECT_EQ(t.text(), c.want) << c.name;
        EXPECT_EQ(t.caret, c.wantCaret) << c.name;
    }
}

TEST(TextInputEditing, LengthLimitNeverSplitsALetter) {
    Object o("field");
    auto& t = o.addComponent<TextInput>();
    t.maxBytes = 5;
    t.insert("ab");
    t.insert("ğü");  // 4 more bytes, room for 3: only ğ fits
    EXPECT_EQ(t.text(), "abğ");
    t.insert("üx");  // room for 1: ü does not fit, and nothing after it is taken
    EXPECT_EQ(t.text(), "abğ");
    t.insert("x");
    EXPECT_EQ(t.text(), "abğx");  // 5 bytes: full
    t.insert("y");
    EXPECT_EQ(t.text(), "abğx");
    t.setText("şşş");  // 6 bytes: cut after the second letter
    EXPECT_EQ(t.text(), "şş");
    EXPECT_EQ(t.caret, 4u);
}

TEST(TextInputEditing, EventsFireOnChangesOnly) {
    Object o("field");
    auto& t = o.addComponent<TextInput>();
    std::vector<std::string> changes, ends;
    t.onValueChanged = [&](const std::string& v) { changes.push_back(v); };
    t.onEndEdit = [&](const std::string& v) { ends.push_back(v); };
    t.insert("ö");
    t.backspace();
    t.backspace();  // nothing left: no event
    t.setText("");  // unchanged: no event
    t.setText("ç");
    EXPECT_EQ(changes, (std::vector<std::string>{"ö", "", "ç"}));
    t.endEdit();  // not focused: nothing ends
    t.focused = true;
    t.endEdit();
    EXPECT_EQ(ends, (std::vector<std::string>{"ç"}));
    EXPECT_FALSE(t.focused);
}

TEST(TextInputEditing, PasswordsShowOneDotPerLetter) {
    Object o("field");
    auto& t = o.addComponent<TextInput>();
    t.password = true;
    t.setTextWithoutNotify("şifre1");
    EXPECT_EQ(t.displayText(), "\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(t.displayText().find("ş"), std::string::npos);
    t.password = false;
    EXPECT_EQ(t.displayText(), "şifre1");
}

TEST(TextInputEditing, APasswordIsRegisteredUnderAMaskedName) {
    // The inspector shows fields named like passwords as "***".
    struct Names : Fields {
        std::vector<std::string> seen;
        void field(const char* n, std::string&) override { seen.push_back(n); }
    };
    Object o("field");
    auto& t = o.addComponent<TextInput>();
    Names plain, secret;
    t.describe(plain);
    t.password = true;
    t.describe(secret);
    EXPECT_EQ(plain.seen, std::vector<std::string>{"text"});
    EXPECT_EQ(secret.seen, std::vector<std::string>{"password"});
}

TEST(Utf8, CleanKeepsWellFormedTextAndNothingElse) {
    EXPECT_EQ(utf8::clean("İstanbul"), "İstanbul");
    EXPECT_EQ(utf8::clean("\xE2\x82"), "");                  // cut short
    EXPECT_EQ(utf8::clean("\xC0\xAF"), "");                  // overlong '/'
    EXPECT_EQ(utf8::clean("\xED\xA0\x80x"), "x");            // a surrogate
    EXPECT_EQ(utf8::clean("\xEF\xBF\xBD"), "\xEF\xBF\xBD");  // a real replacement character
    EXPECT_EQ(utf8::count("ığüşöç"), 6u);
    EXPECT_EQ(utf8::fit("ığ", 3), 2u);
}

using FocusTest = uitest::UiTest;

TEST_F(FocusTest, TappingFocusesTypingEditsEnterEnds) {
    TextInput* field = nullptr;
    std::vector<std::string> ends;
    int changes = 0;
    build([&](Scene& s) {
        field = &widget<TextInput>(s, "email", {0.5f, 0.5f}, {0, 0}, {500, 80});
        field->onValueChanged = [&](const std::string&) { ++changes; };
        field->onEndEdit = [&](const std::string& v) { ends.push_back(v); };
        widget<Button>(s, "elsewhere", {0.5f, 0}, {0, 40}, {300, 100});
    });
    Vec2 c = Canvas::size() / 2;
    ui::queueText("lost");  // nothing focused: dropped
    engine.frame();
    EXPECT_EQ(field->text(), "");

    tapCanvas(c);
    ASSERT_TRUE(field->focused);
    EXPECT_EQ(ui::focusedInput(), field);
    ui::queueText("gül");
    ui::queueText("ş");
    ui::queueEdit(ui::Edit::Backspace);
    ui::queueEdit(ui::Edit::Left);
    ui::queueText("ü");
    engine.frame();
    EXPECT_EQ(field->text(), "güül");
    EXPECT_EQ(changes, 4);

    ui::queueEdit(ui::Edit::Enter);
    ui::queueText("after");  // typed after Enter: no field to go to
    engine.frame();
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(ends, (std::vector<std::string>{"güül"}));
    EXPECT_EQ(field->text(), "güül");

    // Focus again; a press somewhere else ends the edit too.
    tapCanvas(c);
    tapCanvas({c.x, 90});
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_EQ(ui::focusedInput(), nullptr);

    // Hiding the field while it is edited ends the edit.
    tapCanvas(c);
    field->object().setActive(false);
    engine.frame();
    EXPECT_EQ(ends.size(), 3u);
    EXPECT_FALSE(field->focused);
}

TEST_F(FocusTest, TabMovesOnEnterSubmitsFromTheLastField) {
    TextInput *email = nullptr, *hidden = nullptr, *password = nullptr;
    int submits = 0;
    build([&](Scene& s) {
        email = &widget<TextInput>(s, "email", {0.5f, 0.5f}, {0, 100}, {500, 80});
        hidden = &widget<TextInput>(s, "hidden", {0.5f, 0.5f}, {0, 0}, {500, 80});
        password = &widget<TextInput>(s, "password", {0.5f, 0.5f}, {0, -100}, {500, 80});
        hidden->object().setActive(false);
    });
    email->next = *password;
    password->next = *email;
    password->onSubmit = [&] { ++submits; };

    ui::focus(email);
    ui::queueText("a@b.c");
    ui::queueEdit(ui::Edit::Tab);
    ui::queueText("pw");  // goes where Tab went
    engine.frame();
    EXPECT_EQ(email->text(), "a@b.c");
    EXPECT_EQ(password->text(), "pw");
    EXPECT_EQ(ui::focusedInput(), password);
    ui::queueEdit(ui::Edit::Tab);  // round to the first
    engine.frame();
    EXPECT_EQ(ui::focusedInput(), email);
    ui::queueEdit(ui::Edit::Enter);  // no submit here: on to the next field
    engine.frame();
    EXPECT_EQ(ui::focusedInput(), password);
    EXPECT_EQ(submits, 0);
    ui::queueEdit(ui::Edit::Enter);
    ui::queueText("x");  // after the submit: no field to go to
    engine.frame();
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(ui::focusedInput(), nullptr);
    EXPECT_EQ(password->text(), "pw");

    // A next field that is not shown: Tab stays, Enter ends the edit.
    email->next = *hidden;
    ui::focus(email);
    ui::queueEdit(ui::Edit::Tab);
    engine.frame();
    EXPECT_EQ(ui::focusedInput(), email);
    ui::queueEdit(ui::Edit::Enter);
    engine.frame();
    EXPECT_EQ(ui::focusedInput(), nullptr);
}

TEST_F(FocusTest, FindsVisibleInputsByNameOrPath) {
    build([&](Scene& s) {
        Object& form = s.create("form");
        widget<TextInput>(s, "email", {0.5f, 0.5f}, {0, 0}, {500, 80}, &form);
    });
    EXPECT_NE(ui::findTextInput("email"), nullptr);
    EXPECT_NE(ui::findTextInput("form/email"), nullptr);
    EXPECT_EQ(ui::findTextInput("nope"), nullptr);
    find("form")->setActive(false);
    EXPECT_EQ(ui::findTextInput("email"), nullptr);
}

}  // namespace
