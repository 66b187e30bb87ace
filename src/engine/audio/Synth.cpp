/*
 * Computes each clip from formulas. A table pairs a name with a length and a render function;
 * synthesize looks the name up, sizes a zeroed buffer from length and rate, lets the function fill
 * it, then fades the tail and clamps the result. The render functions take time from the sample
 * index, so notes keep their timing at different rates, and the noise starts from a fixed seed, so
 * the same name and rate give the same samples again.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qe::audio {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Deterministic white noise in -1..1.
struct Noise {
    // The state must not be zero: the shifts and xors would then yield zero forever.
    uint32_t s = 0x9E3779B9u;
    float operator()() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return float(s) / 2147483648.f - 1.f;
    }
};

struct Clip {
    const char* name;
    float seconds;
    void (*render)(std::vector<float>&, double rate);
};

void bounce(std::vector<float>& out, double rate) {
    // A pitch-dropping sine thump with a muffled tap at the start.
    Noise noise;
    double phase = 0;
    float low = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        double f = 70 + 160 * std::exp(-t * 30);
        // The pitch falls from 230 Hz towards 70, so the phase is summed step by step; multiplying
        // the current frequency by t would bend the tone wrongly.
        phase += kTwoPi * f / rate;
        double env = (1 - std::exp(-t * 900)) * std::exp(-t * 24);
        // A one-pole low-pass: each sample moves 8% of the way to the new noise value, which dulls
        // the tap.
        low += 0.08f * (noise() - low);
        out[i] = float(0.85 * env * std::sin(phase) + 0.5 * std::exp(-t * 140) * low);
    }
}

double bell(double t, double f) {
    // hoop asks for its second note with t - 0.075, which is negative until that note begins.
    if (t < 0) return 0;
    double attack = std::min(1.0, t / 0.003);
    return attack * (std::sin(kTwoPi * f * t) * std::exp(-t * 4.5) +
                     0.32 * std::sin(kTwoPi * 2.01 * f * t) * std::exp(-t * 7.5) +
                     0.12 * std::sin(kTwoPi * 3.03 * f * t) * std::exp(-t * 12));
}

void hoop(std::vector<float>& out, double rate) {
    // Two bell notes a fifth apart (E6, B6), the second a moment later.
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        out[i] = float(0.42 * bell(t, 1318.5) + 0.36 * bell(t - 0.075, 1975.5));
    }
}

void combo(std::vector<float>& out, double rate) {
    // A quick rising major arpeggio C6 E6 G6 C7.
    const double notes[] = {1046.5, 1318.5, 1568.0, 2093.0};
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate, v = 0;
        for (int k = 0; k < 4; ++k) {
            // Notes start 65 ms apart, at 0, 0.065, 0.13 and 0.195 s, and ring on over each other.
            double u = t - 0.065 * k;
            if (u < 0) continue;
            double env = std::min(1.0, u / 0.002) * std::exp(-u * 9);
            double f = notes[k];
            v += env * (std::sin(kTwoPi * f * u) + 0.18 * std::sin(kTwoPi * 3 * f * u));
        }
        out[i] = float(0.3 * v);
    }
}

void loss(std::vector<float>& out, double rate) {
    // A falling four-note phrase with a brassy tone; the last note wobbles and fades.
    const double notes[] = {392.0, 370.0, 349.2, 329.6};
    const double starts[] = {0, 0.21, 0.42, 0.63};
    const double lengths[] = {0.19, 0.19, 0.19, 0.62};
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate, v = 0;
        for (int k = 0; k < 4; ++k) {
            double u = t - starts[k];
            if (u < 0 || u > lengths[k]) continue;
            // Ramps of 15 ms in and 50 ms out bring the note to zero at both ends, so cutting it
            // off outside its length makes no jump.
            double env = std::min(1.0, u / 0.015) * std::min(1.0, (lengths[k] - u) / 0.05);
            double f = notes[k];
            if (k == 3) f *= 1 + 0.012 * std::sin(kTwoPi * 5.5 * u);
            double p = kTwoPi * f * u;
            v += env * (std::sin(p) + 0.5 * std::sin(2 * p) + 0.3 * std::sin(3 * p) +
                        0.15 * std::sin(4 * p));
        }
        out[i] = float(0.22 * v);
    }
}

void click(std::vector<float>& out, double rate) {
    Noise noise;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        out[i] = float(0.5 * std::sin(kTwoPi * 1800 * t) * std::exp(-t * 170) +
                       0.2 * noise() * std::exp(-t * 450));
    }
}

const Clip kClips[] = {
    {"bounce", 0.18f, bounce}, {"hoop", 0.95f, hoop},   {"combo", 0.55f, combo},
    {"loss", 1.25f, loss},     {"click", 0.05f, click},
};

const Clip* findClip(const std::string& name) {
    for (const Clip& c : kClips)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& clipNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Clip& c : kClips) n.push_back(c.name);
        return n;
    }();
    return names;
}

float clipSeconds(const std::string& name) {
    const Clip* c = findClip(name);
    return c ? c->seconds : 0;
}

std::vector<float> synthesize(const std::string& name, int rate) {
    const Clip* c = findClip(name);
    if (!c || rate <= 0) return {};
    // At 44100 per second, loss gets 1.25 * 44100 = 55125 samples.
    std::vector<float> out(size_t(c->seconds * float(rate)), 0.f);
    c->render(out, double(rate));
    // A short fade at the end so no clip stops with a click.
    size_t fade = std::min(out.size(), size_t(rate / 200));
    // Counts back from the end: at 44100 the last 220 samples, about 5 ms, are scaled, the final
    // one by 0.
    for (size_t k = 0; k < fade; ++k) out[out.size() - 1 - k] *= float(k) / float(fade);
    for (float& s : out) s = std::clamp(s, -1.f, 1.f);
    return out;
}

}  // namespace qe::audio
