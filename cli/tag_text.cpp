#include "cli/tag_text.h"

#include <cstdio>

#include "base/code_page.h"
#include "text/cp932_text.h"
#include "cli/output.h"


namespace vorlix::cli {
namespace {

std::string CharacterName(char32_t character) {
    std::string utf8;
    AppendUtf8(utf8, character);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    return "\"" + utf8 + "\" (" + code + ")";
}

// The argument in the stored encoding, whole; throws for what has no form.
std::string Encode(const std::string& utf8, TagEncoding encoding, const std::string& option) {
    const auto refuse = [&option](const std::string& why) { throw CLI::ValidationError(option, why); };
    std::string bytes;
    switch (encoding) {
    case TagEncoding::Cp932: {
        const Cp932Encoding encoded = Utf8ToCp932(utf8);
        if (encoded.notUtf8) refuse("is not UTF-8 text");
        if (encoded.refused) {
            refuse(CharacterName(*encoded.refused) +
                   " has no form in code page 932, the window program's encoding; nothing is written "
                   "(--tag-encoding utf8 stores the text as UTF-8)");
        }
        return encoded.bytes;
    }
    case TagEncoding::Latin1:
        for (std::size_t at = 0; at < utf8.size();) {
            const auto character = NextUtf8Character(utf8, at);
            if (!character) refuse("is not UTF-8 text");
            if (*character > 0xFF) refuse(CharacterName(*character) + " has no form in Latin-1; nothing is written");
            bytes += static_cast<char>(*character);
        }
        return bytes;
    case TagEncoding::Utf8:
        for (std::size_t at = 0; at < utf8.size();) {
            if (!NextUtf8Character(utf8, at)) refuse("is not UTF-8 text");
        }
        return utf8;
    }
    return utf8;
}

}   // namespace

void AddTagEncodingOption(CLI::App& command, TagEncoding& encoding) {
    command
        .add_option_function<std::string>(
            "--tag-encoding",
            [&encoding](const std::string& name) {
                encoding = name == "latin1" ? TagEncoding::Latin1
                           : name == "utf8" ? TagEncoding::Utf8
                                            : TagEncoding::Cp932;
            },
            "How the tag's texts are stored: cp932 (the window program's, code page 932 as Windows has it; the "
            "default), latin1 (ISO 8859-1) or utf8")
        ->check(CLI::IsMember({"cp932", "latin1", "utf8"}).description(""))
        ->type_name("cp932|latin1|utf8");
}

std::string Hex(std::string_view bytes) {
    std::string text;
    char pair[4];
    for (const char byte : bytes) {
        std::snprintf(pair, sizeof pair, text.empty() ? "%02x" : " %02x", static_cast<unsigned char>(byte));
        text += pair;
    }
    return text;
}

void AddAssumeOption(CLI::App& command, LegacyAssumption& assumption) {
    command
        .add_option_function<std::string>(
            "--assume",
            [&assumption](const std::string& name) {
                assumption = name == "cp932"    ? LegacyAssumption::Cp932
                             : name == "latin1" ? LegacyAssumption::Latin1
                             : name == "utf8"   ? LegacyAssumption::Utf8
                                                : LegacyAssumption::Auto;
            },
            "How ID3v2 texts that declare Latin-1 are read: auto (each told apart, the texts of a tag voting; the "
            "default), cp932, latin1 (0x80-0x9F as CP1252) or utf8. ID3v1 keeps --tag-encoding")
        ->check(CLI::IsMember({"auto", "cp932", "latin1", "utf8"}).description(""))
        ->type_name("auto|cp932|latin1|utf8");
}

const char* EncodingName(TagEncoding encoding) {
    switch (encoding) {
    case TagEncoding::Cp932:
        return "code page 932";
    case TagEncoding::Latin1:
        return "Latin-1";
    case TagEncoding::Utf8:
        return "UTF-8";
    }
    return "";
}

StoredText CutStored(std::string bytes, TagEncoding encoding, std::size_t capacity) {
    StoredText stored{std::move(bytes)};
    if (stored.bytes.size() <= capacity) return stored;
    std::size_t kept = capacity;
    if (encoding == TagEncoding::Cp932) kept = WholeCp932Length(stored.bytes, capacity);
    if (encoding == TagEncoding::Utf8) kept = WholeCharacterLength(stored.bytes, capacity);
    stored.bytes.resize(kept);
    stored.cut = true;
    return stored;
}

StoredText StoreArgument(const std::string& argument, TagEncoding encoding, std::size_t capacity,
                         const std::string& option) {
    // On Windows the argument came in the ANSI code page: its UTF-8 form first.
    return StoreUtf8(JsonText(argument), encoding, capacity, option);
}

StoredText StoreUtf8(const std::string& utf8, TagEncoding encoding, std::size_t capacity, const std::string& option) {
    return CutStored(Encode(utf8, encoding, option), encoding, capacity);
}

ShownText ShowStored(std::string_view bytes, TagEncoding encoding) {
    switch (encoding) {
    case TagEncoding::Cp932: {
        Utf8Reading reading = Cp932ToUtf8(bytes);
        return {std::move(reading.utf8), reading.exact};
    }
    case TagEncoding::Latin1: {
        // Every byte is a character of its own.
        ShownText shown;
        for (const char byte : bytes) AppendUtf8(shown.utf8, static_cast<unsigned char>(byte));
        return shown;
    }
    case TagEncoding::Utf8: {
        ShownText shown;
        for (std::size_t at = 0; at < bytes.size();) {
            const auto character = NextUtf8Character(bytes, at);
            if (!character) {
                shown.exact = false;
                ++at;
            }
            AppendUtf8(shown.utf8, character.value_or(kReplacementCharacter));
        }
        return shown;
    }
    }
    return {};
}

void AddJsonText(nlohmann::json& fields, nlohmann::json& raw, const std::string& name, std::string_view bytes,
                 TagEncoding encoding) {
    const ShownText shown = ShowStored(bytes, encoding);
    fields[name] = shown.utf8;
    if (!shown.exact) raw[name] = Hex(bytes);
}

void ReportCut(const std::string& file, const std::string& option, const StoredText& stored, TagEncoding encoding) {
    if (!stored.cut) return;
    Output::Note(file, option + " was cut to " + std::to_string(stored.bytes.size()) + " bytes (the field's size in " +
                           EncodingName(encoding) + "): \"" + ShowStored(stored.bytes, encoding).utf8 + "\"");
}

}   // namespace vorlix::cli
