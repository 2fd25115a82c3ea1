// The texts of tags (ID3v1 fields, Lyrics3 fields) between the command line
// and the file. Arguments are UTF-8, as Linux gives them (on Windows they
// come in the ANSI code page and are taken to UTF-8 first); tags hold them in
// the window program's encoding, code page 932, unless --tag-encoding names
// another; texts read from tags are shown as UTF-8.
#pragma once

#include <CLI/CLI.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "text/legacy_text.h"

namespace vorlix::cli {

enum class TagEncoding { Cp932, Latin1, Utf8 };

// --tag-encoding cp932|latin1|utf8, cp932 when not given.
void AddTagEncodingOption(CLI::App& command, TagEncoding& encoding);
const char* EncodingName(TagEncoding encoding);

// --assume auto|cp932|latin1|utf8: how ID3v2 texts that declare Latin-1 are
// read (text/legacy_text.h); auto when not given.
void AddAssumeOption(CLI::App& command, LegacyAssumption& assumption);

struct StoredText {
    std::string bytes;
    bool cut = false;   // the text was longer than the field and lost its end
};

// Stored bytes cut to at most capacity bytes between two characters of the encoding.
StoredText CutStored(std::string bytes, TagEncoding encoding, std::size_t capacity);

// An argument's text in the tag's encoding, at most capacity bytes, cut only
// between characters of that encoding. A character that the encoding has no
// form for, or an argument that is not UTF-8, is a usage error naming the
// option (CLI::ValidationError): nothing is written.
StoredText StoreArgument(const std::string& argument, TagEncoding encoding, std::size_t capacity,
                         const std::string& option);
// The same for a text that is UTF-8 on every system (a file's contents).
StoredText StoreUtf8(const std::string& utf8, TagEncoding encoding, std::size_t capacity, const std::string& option);

struct ShownText {
    std::string utf8;   // bytes of no character in the encoding shown as U+FFFD
    bool exact = true;
};
ShownText ShowStored(std::string_view bytes, TagEncoding encoding);

// A field's text for the JSON document: fields[name] is the text in UTF-8;
// when some bytes read as no character, raw[name] gives the bytes in hex, so
// that nothing of the tag is lost to the replacement characters.
void AddJsonText(nlohmann::json& fields, nlohmann::json& raw, const std::string& name, std::string_view bytes,
                 TagEncoding encoding);

// Bytes in hex, "43 61 66 e9": what raw texts and undo records show.
std::string Hex(std::string_view bytes);

// "FILE: --title was cut to 30 bytes, to "..."" on standard error.
void ReportCut(const std::string& file, const std::string& option, const StoredText& stored, TagEncoding encoding);

}   // namespace vorlix::cli
