#include "format/id3v2_tag.h"

#include <algorithm>
#include <cstring>

#include "format/id3.h"
#include "format/id3v2_layout.h"

namespace vorlix::format {
namespace {

using namespace id3v2;
using Bytes = std::vector<std::uint8_t>;

void AppendFrame(Bytes& out, const std::string& id, std::span<const std::uint8_t> body) {
    out.insert(out.end(), id.begin(), id.end());
    AppendSyncsafe(out, static_cast<std::uint32_t>(body.size()));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
}

}   // namespace

std::vector<std::uint8_t> RenderId3v24Tag(const Id3v2Texts& texts, std::span<const Id3v2Frame> frames) {
    Bytes body;
    const std::pair<const char*, const std::string&> textFrames[] = {
        {"TIT2", texts.title}, {"TPE1", texts.artist}, {"TALB", texts.album},
        {"TDRC", texts.date},  {"TRCK", texts.track},  {"TCON", texts.genre},
    };
    for (const auto& [id, text] : textFrames) {
        if (text.empty()) continue;
        Bytes frame{kUtf8Encoding};
        frame.insert(frame.end(), text.begin(), text.end());
        if (body.size() + kFrameHeaderSize + frame.size() > kId3v2MaxBodySize) continue;
        AppendFrame(body, id, frame);
    }
    for (const Id3v2Frame& frame : frames) {
        if (frame.id.size() != 4 || body.size() + kFrameHeaderSize + frame.body.size() > kId3v2MaxBodySize) continue;
        AppendFrame(body, frame.id, frame.body);
    }
    if (body.empty()) return {};
    Bytes tag{'I', 'D', '3', 4, 0, 0};
    AppendSyncsafe(tag, static_cast<std::uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

std::vector<Id3v2Frame> ReadId3v2Pictures(std::span<const std::uint8_t> tag) {
    const auto read = ReadId3v2Tag(tag);
    if (!read || read->version < 3) return {};
    std::vector<Id3v2Frame> pictures;
    for (const Id3v2FrameRead& frame : read->frames) {
        if (frame.id == "APIC" && frame.readable && !frame.body.empty()) pictures.push_back({"APIC", frame.body});
    }
    return pictures;
}

PictureRead ReadLeadingPictures(ByteSource& source) {
    PictureRead read;
    std::uint8_t head[kId3v2HeaderSize];
    if (source.Size() < kId3v2HeaderSize) return read;
    if (const FileError error = source.ReadFully(0, head)) {
        read.error = ReadFailed(0, error);
        return read;
    }
    const auto header = ReadId3v2Header(head);
    if (!header || (header->version != 3 && header->version != 4)) return read;
    // A tag announced longer than the file is read as far as the file goes.
    Bytes tag(static_cast<std::size_t>(std::min<std::uint64_t>(header->TagSize(), source.Size())));
    if (const FileError error = source.ReadFully(0, tag)) {
        read.error = ReadFailed(0, error);
        return read;
    }
    read.pictures = ReadId3v2Pictures(tag);
    return read;
}

}   // namespace vorlix::format
