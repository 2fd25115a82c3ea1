// The code page 932 table of text/cp932_text against the system's own
// conversion on code page 932, for every code and every character of the
// Basic Multilingual Plane: MultiByteToWideChar for
// each single byte and each lead and trail byte pair, WideCharToMultiByte
// (WC_NO_BEST_FIT_CHARS) for each character. Prints the differences, a digest
// of the system's mapping and "N passed, N failed" (one check each way).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "text/cp932_text.h"

namespace {

constexpr UINT kCodePage = 932;

constexpr wchar_t kDefaultCharacter = 0x30FB;   // what a code of no character reads as

// How the system reads one code. Wine reads the single bytes A0 and FD-FF
// (as U+F8F0-U+F8F3) only without MB_ERR_INVALID_CHARS, as the window
// program's texts are read; a code that reads as the default character that
// way (but is not its own code 81 45) reads as none.
std::optional<char32_t> SystemCharacter(std::uint16_t code, int& onlyWithoutFlag) {
    char bytes[2];
    int count = 0;
    if (code > 0xFF) bytes[count++] = static_cast<char>(code >> 8);
    bytes[count++] = static_cast<char>(code & 0xFF);
    wchar_t wide[4] = {};
    if (MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, count, wide, 4) == 1) return wide[0];
    if (MultiByteToWideChar(kCodePage, 0, bytes, count, wide, 4) != 1) return std::nullopt;
    if (wide[0] == kDefaultCharacter && code != 0x8145) return std::nullopt;
    ++onlyWithoutFlag;
    return static_cast<char32_t>(wide[0]);
}

std::optional<std::uint16_t> SystemCode(char32_t character) {
    const wchar_t wide = static_cast<wchar_t>(character);
    char bytes[4] = {};
    BOOL defaulted = FALSE;
    const int count = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 4, nullptr, &defaulted);
    if (count <= 0 || count > 2 || defaulted) return std::nullopt;
    if (count == 1) return static_cast<std::uint8_t>(bytes[0]);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[0]) << 8 | static_cast<std::uint8_t>(bytes[1]));
}

// FNV-1a over what the system gives, so that two systems can be compared by one number.
struct Digest {
    std::uint64_t value = 1469598103934665603ull;
    void Add(std::uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            value ^= (word >> (8 * i)) & 0xFF;
            value *= 1099511628211ull;
        }
    }
};

int Report(const char* what, int checked, int differ, std::uint64_t digest) {
    std::printf("%s %s: %d checked, %d differ, system digest %016llx\n", differ == 0 ? "ok  " : "FAIL", what, checked,
                differ, static_cast<unsigned long long>(digest));
    return differ == 0 ? 1 : 0;
}

void Show(const char* what, std::uint32_t from, std::optional<std::uint32_t> system, std::optional<std::uint32_t> ours,
          int& shown) {
    if (++shown > 40) return;
    std::printf("  %s %04X: system %s%04X, table %s%04X\n", what, from, system ? "" : "none ", system.value_or(0),
                ours ? "" : "none ", ours.value_or(0));
}

}   // namespace

int main() {
    int passed = 0;
    int shown = 0;
    {
        int checked = 0;
        int differ = 0;
        int onlyWithoutFlag = 0;
        Digest digest;
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            // Pairs are whole codes only with a lead byte of the code page.
            if (code > 0xFF && !IsDBCSLeadByteEx(kCodePage, static_cast<BYTE>(code >> 8))) continue;
            ++checked;
            const auto system = SystemCharacter(static_cast<std::uint16_t>(code), onlyWithoutFlag);
            const auto ours = vorlix::Cp932Character(static_cast<std::uint16_t>(code));
            digest.Add(code << 16 | (system ? static_cast<std::uint32_t>(*system) : 0xFFFFu));
            if (system != ours) {
                ++differ;
                Show("code", code, system, ours, shown);
            }
        }
        passed += Report("code page 932 read, every code", checked, differ, digest.value);
        std::printf("     %d codes read as a character only without MB_ERR_INVALID_CHARS\n", onlyWithoutFlag);
    }
    {
        int checked = 0;
        int differ = 0;
        Digest digest;
        for (std::uint32_t character = 1; character <= 0xFFFF; ++character) {
            if (character >= 0xD800 && character <= 0xDFFF) continue;
            ++checked;
            const auto system = SystemCode(character);
            const auto ours = vorlix::Cp932Code(character);
            digest.Add(character << 16 | (system ? *system : 0xFFFFu));
            if (system != ours) {
                ++differ;
                Show("character", character, system, ours, shown);
            }
        }
        passed += Report("code page 932 written without best fit, every character", checked, differ, digest.value);
    }
    std::printf("%d passed, %d failed\n", passed, 2 - passed);
    return passed == 2 ? 0 : 1;
}
