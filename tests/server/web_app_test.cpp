// The web build under /play/, black-box over HTTP: types, precompressed forms, cache policy,
// revalidation, and paths that try to leave the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "server/auth/Crypto.h"
#include "tests/server/Fixture.h"
#include "tests/server/RawClient.h"

namespace quillo::server::test {
namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, and an existing file is replaced. The stream is a
// temporary, so it is flushed and closed before the function returns and a request made next finds
// all the bytes.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sets a file's modification time `seconds` from its current one.
void shiftTime(const fs::path& path, int seconds) {
    auto t = fs::last_write_time(path);
    fs::last_write_time(path, t + std::chrono::seconds(seconds));
}

// Gives stem, a dot, the first 16 hex digits of the content's SHA-256, then the extension. The
// tests expect files named this way to be cached for good, so name and bytes must come from the
// same string.
std::string hashedName(const std::string& stem, const std::string& ext, const std::string& bytes) {
    return stem + "." + crypto::sha256Hex(bytes).substr(0, 16) + ext;
}

// A web build as the packager leaves it, with a secret beside it and ways that point out to it.
struct BuildFolder {
    // Members are initialised in the order they are declared: top comes before root, and each
    // content before the name hashed from it. Moving one above what it uses would read an
    // unconstructed string.
    std::string top = tempDir("webapp");
    fs::path root = fs::path(top) / "play";
    const std::string secret = "the operator's secret";
    const std::string page = "<!doctype html><title>Quillomar</title>";
    const std::string script = "console.log('hello');";
    std::string scriptName = hashedName("game", ".js", script);
    // Larger than a socket's buffers, so the reply goes out over many writes.
    std::string wasm = "\0asm\x01\0\0\0" + std::string(3 << 20, 'w');
    std::string wasmName = hashedName("game", ".wasm", wasm);
    // Both copies are plain text. The tests compare the bytes as received, without decoding, so
    // the body alone shows which form was sent.
    const std::string wasmBrotli = "brotli form of the module";
    const std::string wasmGzip = "gzip form of the module";

    BuildFolder() {
        write(root / "index.html", page);
        write(root / scriptName, script);
        write(root / wasmName, wasm);
        write(root / (wasmName + ".br"), wasmBrotli);
        write(root / (wasmName + ".gz"), wasmGzip);
        write(root / "game.0123456789abcdef.js", "not what its name says");
        write(root / "manifest.webmanifest", "{\"name\":\"Quillomar\"}");
        write(root / "game.data", "packed files");
        write(root / "sw.js", "self.addEventListener('fetch', () => {});");
        write(root / "sub" / "inner.css", "body{}");
        // Holds the same secret as the files outside the folder, so one search of a reply's body
        // notices a leak from any of them.
        write(root / ".hidden", secret);
        write(fs::path(top) / "secret.txt", secret);
        write(fs::path(top) / "outside" / "secret.txt", secret);
        // Two links lead out of the folder and must answer 404. The third resolves inside it and
        // is served, but with no-cache, because its own name carries no hash.
        fs::create_symlink(fs::path(top) / "secret.txt", root / "out.txt");
        fs::create_symlink(fs::path(top) / "outside", root / "linkdir");
        fs::create_symlink(root / scriptName, root / "inside.js");
    }
    // remove_all deletes symlinks themselves and does not follow them, so the links made above are
    // no obstacle.
    ~BuildFolder() { fs::remove_all(top); }
};

ServerConfig withRoot(const std::string& root) {
    ServerConfig c = cheapConfig(nullptr);
    c.webRoot = root;
    return c;
}

// Each call opens its own connection. The target is sent exactly as written, with no client
// tidying away dots or escapes, which the hostile paths rely on. Every line in headers must end
// with its own CRLF, since the blank line that closes the head follows directly.
RawReply get(int port, const std::string& target, const std::string& headers = {}) {
    RawClient c(port);
    c.send("GET " + target + " HTTP/1.1\r\nHost: t\r\n" + headers + "\r\n");
    return c.read();
}

// build must stay declared before backend: the server's configuration takes its root from it, and
// destruction runs in reverse, so the server is gone before the folder is deleted. GoogleTest
// makes a new fixture for each test, so a test may rewrite the build freely.
class WebApp : public ::testing::Test {
  protected:
    BuildFolder build;
    Backend backend{withRoot(build.root.string())};
};

TEST_F(WebApp, FilesGoOutWithTheirTypeAndCachePolicy) {
    // 31536000 seconds is 365 days. Only a name that contains its content's hash may have this
    // policy, because a changed file then gets a new address.
    const std::string forever = "public, max-age=31536000, immutable";
    struct Case {
        std::string path, type, cache, body;
    } cases[] = {
        {"/play/", "text/html; charset=utf-8", "no-cache", build.page},
        {"/play/index.html", "text/html; charset=utf-8", "no-cache", build.page},
        {"/play/" + build.scriptName, "text/javascript; charset=utf-8", forever, build.script},
        {"/play/" + build.wasmName, "application/wasm", forever, build.wasm},
        // A name that looks hashed but is not the content's hash is not kept for good.
        {"/play/game.0123456789abcdef.js", "text/javascript; charset=utf-8", "no-cache",
         "not what its name says"},
        {"/play/manifest.webmanifest", "application/manifest+json", "no-cache",
         "{\"name\":\"Quillomar\"}"},
        {"/play/game.data", "application/octet-stream", "no-cache", "packed files"},
        {"/play/sw.js", "text/javascript; charset=utf-8", "no-cache",
         "self.addEventListener('fetch', () => {});"},
        {"/play/sub/inner.css", "text/css; charset=utf-8", "no-cache", "body{}"},
        {"/play/inside.js", "text/javascript; charset=utf-8", "no-cache", build.script},
        {"/play/index.html?v=2", "text/html; charset=utf-8", "no-cache", build.page},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        RawReply r = get(backend.port(), c.path);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
        EXPECT_EQ(r.header("Content-Type"), c.type);
        EXPECT_EQ(r.header("Cache-Control"), c.cache);
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
        // The request names no accepted encoding, so even the module, which has .br and .gz copies
        // beside it, must arrive in its plain form.
        EXPECT_EQ(r.header("Content-Encoding"), "");
        EXPECT_FALSE(r.header("ETag").empty());
        std::string csp = r.header("Content-Security-Policy");
        // wasm-unsafe-eval lets the page compile WebAssembly without also allowing eval of
        // JavaScript strings.
        EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos) << csp;
        EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
        EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << csp;
        // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of body.
        EXPECT_TRUE(r.body == c.body) << r.body.size() << " bytes";
    }
    // The module once more through a reader slower than the server, while a new build replaces
    // it: what is on its way was shared with the cache and must stay whole until its last byte.
    RawClient slow(backend.port(), 4096);
    slow.send("GET /play/" + build.wasmName + " HTTP/1.1\r\nHost: t\r\n\r\n");
    // Waiting for the first bytes makes sure the reply has begun before the file is replaced.
    std::string first = slow.readSome();
    // Written under another name and then renamed over the old one, so a request finds either the
    // old module or the new one and never a partly written file. The two differ in length, which
    // shows at once which one a reply carried.
    write(build.root / "next.wasm", std::string(2 << 20, 'n'));
    fs::rename(build.root / "next.wasm", build.root / build.wasmName);
    EXPECT_EQ(get(backend.port(), "/play/" + build.wasmName).body.size(), size_t(2 << 20));
    std::string all = first;
    // The head and body arrive in pieces cut anywhere, so the split is searched for again on each
    // call. Until the blank line has come, the body counts as empty and reading goes on.
    auto body = [&] {
        size_t end = all.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : all.substr(end + 4);
    };
    while (body().size() < build.wasm.size()) {
        std::string more = slow.readSome();
        // An empty read ends the loop, so a reply that is cut short fails the comparison below
        // instead of looping forever.
        if (more.empty()) break;
        all += more;
    }
    EXPECT_TRUE(body() == build.wasm) << body().size() << " bytes";
    // Without the slash the page's relative addresses would resolve outside the folder.
    RawReply folder = get(backend.port(), "/play?x=1");
    EXPECT_EQ(folder.status, 301);
    EXPECT_EQ(folder.header("Location"), "/play/?x=1");
}

TEST_F(WebApp, ThePrecompressedFormTheClientAcceptsIsSent) {
    // The client's weights come before the server's own preference: "br;q=0.5, gzip;q=1" gives
    // gzip, while equal weights, as in "gzip, deflate, br", give br. A weight of 0 rules a form
    // out, and names match in any letter case. When no copy is acceptable the plain file is sent
    // with 200, even for "*;q=0".
    struct Case {
        std::string accept, encoding;
    } cases[] = {
        {"", ""},
        {"identity", ""},
        {"gzip", "gzip"},
        {"br", "br"},
        {"gzip, deflate, br", "br"},
        {"BR;Q=1", "br"},
        {"br;q=0, gzip", "gzip"},
        {"br;q=0.5, gzip;q=1", "gzip"},
        {"gzip;q=0", ""},
        {"*", "br"},
        {"*;q=0", ""},
        {"deflate", ""},
    };
    std::set<std::string> tags;
    for (auto& c : cases) {
        SCOPED_TRACE("Accept-Encoding: " + c.accept);
        RawReply r = get(backend.port(), "/play/" + build.wasmName,
                         c.accept.empty() ? "" : "Accept-Encoding: " + c.accept + "\r\n");
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Encoding"), c.encoding);
        EXPECT_EQ(r.header("Content-Type"), "application/wasm");
        // Expected on the plain form too, since a shared cache that stored it without Vary could
        // hand it to a client asking for another form.
        EXPECT_EQ(r.header("Vary"), "Accept-Encoding");
        const std::string& want = c.encoding == "br"     ? build.wasmBrotli
                                  : c.encoding == "gzip" ? build.wasmGzip
                                                         : build.wasm;
        EXPECT_TRUE(r.body == want) << r.body.size() << " bytes";
        // The encoding is put before the tag, so repeated cases of one form collapse into one
        // entry as long as its tag stays the same.
        tags.insert(c.encoding + " " + r.header("ETag"));
    }
    // One tag per form: a cache never takes one form for another.
    std::set<std::string> distinct;
    // Drops the encoding and keeps the tag alone. If two of the three forms shared a tag, the set
    // would hold 2 entries and not 3.
    for (auto& t : tags) distinct.insert(t.substr(t.find(' ') + 1));
    EXPECT_EQ(distinct.size(), 3u);
    // Copies are forms, not files.
    EXPECT_EQ(get(backend.port(), "/play/" + build.wasmName + ".br").status, 404);
}

TEST_F(WebApp, ACopyOlderThanItsFileIsNeverSent) {
    write(build.root / "app.js", "the new script");
    write(build.root / "app.js.br", "brotli of the old script");
    write(build.root / "app.js.gz", "gzip of the new script");
    // Only the Brotli copy is moved to a minute before the script; the gzip copy was written after
    // the script and stays usable. With both accepted, gzip is therefore sent although br would
    // normally win, and with br alone the plain file is sent.
    shiftTime(build.root / "app.js.br", -60);
    RawReply r = get(backend.port(), "/play/app.js", "Accept-Encoding: br, gzip\r\n");
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_EQ(r.body, "gzip of the new script");
    r = get(backend.port(), "/play/app.js", "Accept-Encoding: br\r\n");
    EXPECT_EQ(r.header("Content-Encoding"), "");
    EXPECT_EQ(r.body, "the new script");
}

TEST_F(WebApp, RevalidationAnswers304ForTheSameForm) {
    RawReply first = get(backend.port(), "/play/index.html");
    // The header value includes its quotes, so it can be put back into If-None-Match as it is, or
    // with W/ in front.
    std::string tag = first.header("ETag");
    ASSERT_FALSE(tag.empty());
    RawReply brotli = get(backend.port(), "/play/" + build.wasmName, "Accept-Encoding: br\r\n");
    std::string brTag = brotli.header("ETag");
    // A match may be weak, stand anywhere in a list, or be "*". The last case sends the Brotli tag
    // without accepting Brotli: the plain form is chosen first and its own tag is compared, so the
    // answer is a full 200.
    struct Case {
        std::string path, headers;
        int status;
    } cases[] = {
        {"/play/index.html", "If-None-Match: " + tag + "\r\n", 304},
        {"/play/", "If-None-Match: " + tag + "\r\n", 304},
        {"/play/index.html", "If-None-Match: W/" + tag + "\r\n", 304},
        {"/play/index.html", "If-None-Match: \"other\", " + tag + "\r\n", 304},
        {"/play/index.html", "If-None-Match: *\r\n", 304},
        {"/play/index.html", "If-None-Match: \"other\"\r\n", 200},
        {"/play/" + build.wasmName, "Accept-Encoding: br\r\nIf-None-Match: " + brTag + "\r\n", 304},
        // The same tag for another form is no match.
        {"/play/" + build.wasmName, "If-None-Match: " + brTag + "\r\n", 200},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.headers);
        // The connection is kept in hand here, since a 304 is followed by a second request on it.
        RawClient client(backend.port());
        client.send("GET " + c.path + " HTTP/1.1\r\nHost: t\r\n" + c.headers + "\r\n");
        RawReply r = client.read();
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.header("ETag").empty());
        EXPECT_FALSE(r.header("Cache-Control").empty());
        if (c.status == 304) {
            EXPECT_EQ(r.header("Content-Length"), "");
            EXPECT_EQ(r.body, "");
            // Nothing of a body follows: the connection goes straight on.
            client.send("GET /play/sub/inner.css HTTP/1.1\r\nHost: t\r\n\r\n");
            RawReply next = client.read();
            EXPECT_EQ(next.status, 200);
            EXPECT_EQ(next.body, "body{}");
        }
    }
}

TEST_F(WebApp, HeadGivesTheLengthWithoutTheBody) {
    RawClient client(backend.port());
    client.send("HEAD /play/" + build.wasmName + " HTTP/1.1\r\nHost: t\r\n\r\n");
    RawReply head = client.read(10000, true);
    EXPECT_EQ(head.status, 200);
    // Without Accept-Encoding the length is that of the plain module, the same as a GET would
    // announce.
    EXPECT_EQ(head.header("Content-Length"), std::to_string(build.wasm.size()));
    EXPECT_EQ(head.header("Content-Type"), "application/wasm");
    // Had any of the body been sent, it would be read here as the next reply's head.
    client.send("GET /play/sub/inner.css HTTP/1.1\r\nHost: t\r\n\r\n");
    RawReply next = client.read();
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "body{}");
}

TEST_F(WebApp, HostilePathsAreRefusedWithoutReadingOutsideTheFolder) {
    // 400 is for targets refused by their form, 404 for well-formed ones with nothing to serve. So
    // "/play/sub%2Finner.css" is 400 although sub/inner.css exists: an encoded slash is refused in
    // itself, not only when it climbs out. "/pl%61y/index.html" is likewise refused, though it
    // decodes to a real address.
    struct Case {
        std::string target;
        int status;
    } cases[] = {
        {"/play/../secret.txt", 400},
        {"/play/sub/../../secret.txt", 400},
        {"/play/%2e%2e/secret.txt", 400},
        {"/play/%2E%2E%2Fsecret.txt", 400},
        {"/play/sub%2f..%2f..%2fsecret.txt", 400},
        {"/play/sub%2Finner.css", 400},
        {"/play/..%5csecret.txt", 400},
        {"/play/sub%5cinner.css", 400},
        {"/play/index.html%00.js", 400},
        {"/play/%00", 400},
        {"/play/%zz", 400},
        {"/play/%2", 400},
        {"/play/.hidden", 400},
        {"/play/%2ehidden", 400},
        {"/play/./index.html", 400},
        {"/play//index.html", 400},
        {"/play/%ff%fe", 400},
        {"/pl%61y/index.html", 400},
        // A symlink out of the folder, to a file or a folder: as if nothing were there.
        {"/play/out.txt", 404},
        {"/play/linkdir/secret.txt", 404},
        // Folders are not listed.
        {"/play/sub/", 404},
        {"/play/sub", 404},
        {"/play/linkdir/", 404},
        {"/play/nothing.js", 404},
        {"/play/index.html/", 404},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.target);
        RawReply r = get(backend.port(), c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body.find(build.secret), std::string::npos);
        // The name would appear in a listing of the sub folder, so its absence shows that no
        // listing was sent.
        EXPECT_EQ(r.body.find("inner.css"), std::string::npos);
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    }
    // A raw backslash never reaches a file either.
    RawReply r = get(backend.port(), "/play/..\\secret.txt");
    // Any error status will do here; what matters is that the secret stays out of the reply.
    EXPECT_GE(r.status, 400);
    EXPECT_EQ(r.body.find(build.secret), std::string::npos);
    // Only reading methods.
    RawClient c(backend.port());
    // The zero length makes the request complete, so the server has no body to wait for before
    // answering.
    c.send("POST /play/index.html HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(c.read().status, 404);
}

TEST_F(WebApp, ANewBuildIsServedFromItsFirstRequest) {
    // Asking for the page before the swap gives the server the chance to keep it in memory, so the
    // later request shows that a kept copy does not outlive its file.
    RawReply before = get(backend.port(), "/play/index.html");
    ASSERT_EQ(before.body, build.page);
    // A build swapped in whole, as the packager does it.
    fs::path next = fs::path(build.top) / "play.new";
    write(next / "index.html", "<!doctype html><title>next</title>");
    // The old folder has to move away before the new one can take its name. Both stay under top,
    // so they are moved by rename alone and the old build is still cleaned up with the rest.
    fs::rename(build.root, fs::path(build.top) / "play.old");
    fs::rename(next, build.root);
    RawReply after = get(backend.port(), "/play/index.html");
    EXPECT_EQ(after.body, "<!doctype html><title>next</title>");
    // With an unchanged tag, a browser holding the old page would be told 304 and keep it.
    EXPECT_NE(after.header("ETag"), before.header("ETag"));
    // What the old build had and the new one lacks is gone with it.
    EXPECT_EQ(get(backend.port(), "/play/" + build.scriptName).status, 404);
    // A file replaced on its own is seen too.
    write(build.root / "index.tmp", "<!doctype html><title>third</title>");
    fs::rename(build.root / "index.tmp", build.root / "index.html");
    // The folder address must follow the replaced index.html just as the file's own address does.
    EXPECT_EQ(get(backend.port(), "/play/").body, "<!doctype html><title>third</title>");
}

TEST(WebAppOff, WithoutAFolderPlayIsNotFoundAndTheServiceServes) {
    std::string none = tempDir("webapp-none");
    // The parent folder is made and left empty, so the second path is sure not to exist. Neither
    // setting may stop the server from starting.
    for (const std::string& root : {std::string(), none + "/missing"}) {
        SCOPED_TRACE("web root '" + root + "'");
        Backend backend(withRoot(root));
        RawReply r = get(backend.port(), "/play/");
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(backend.get("/v1/ping").status, 204);
    }
    fs::remove_all(none);
}

}  // namespace
}  // namespace quillo::server::test
