// The piece writing that splitting, extraction and cutting by time share:
// every piece goes through CopySegment, except that a piece whose name is one
// of the listed files is not written, and the report says what was: the
// pieces written, those left out, the inputs that could not be opened or
// read and the pieces that could not be written.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/new_file.h"
#include "base/path_names.h"
#include "stream/segment_copier.h"
#include "stream/split.h"

namespace vorlix {

class WrittenPieces {
public:
    // The listed files are taken by identity once, at the first look that
    // needs them (base/path_names.h). A piece that receives bytes is checked
    // when it cannot take its name (segment_copier.cpp); one that receives
    // none is checked by its name afterwards.
    // The inputs are opened, and through them the pieces, with access.
    WrittenPieces(std::span<const PathBuffer> listed, FileAccess access) : listed_(listed), access_(access) {}

    // The access the inputs are opened with (PieceInput).
    FileAccess Access() const { return access_; }
    // Takes an input opened for its pieces. False, with the input named as
    // unreadable, when it could not be opened (a folder, FIFO or device is
    // refused at once, without blocking) or its size could not be asked.
    bool OpenInput(const PieceInput& input, const PathBuffer& path) {
        if (input.file.IsOpen()) return true;
        const FailureStep step = input.file.SizeUnknown() ? FailureStep::Read : FailureStep::Open;
        Unreadable(StepFailed(std::string(path.view()), step, input.file.OpenError()));
        return false;
    }
    // Places an open input's next piece at offset. A start before the file
    // gives the copy nothing (an empty piece, not created); one past its end
    // finds the end at once.
    static void SeekInput(PieceInput& input, std::int64_t offset) {
        if (offset < 0) {
            input.beforeStart = true;
            return;
        }
        input.offset = static_cast<std::uint64_t>(offset);
    }
    // An input whose read failed, at its offset: where the failed read began.
    void ReadFailed(const PathBuffer& path, const PieceInput& input, FileError error) {
        Unreadable(StepFailed(std::string(path.view()), FailureStep::Read, error,
                              PlaceOfFailedRead(static_cast<std::int64_t>(input.offset))));
    }
    void Unreadable(Failure failure) {
        report_.unreadable.push_back(std::move(failure));
        report_.complete = false;
    }

    // Copies one piece of input. Gives false when a read of the input failed:
    // the piece is removed, the input is named as unreadable, and a sync the
    // piece held back goes with it, so the next input starts clean.
    bool Copy(PieceInput& input, const PathBuffer& inputPath, PathBuffer& pieceName, std::uint64_t byteCount,
              bool syncCheck, SyncCarry& carry) {
        const StagingFolder* temporaries = FolderFor(pieceName);
        const SegmentResult result =
            CopySegment(input, pieceName, byteCount, syncCheck, carry, buffer_, &listed_, temporaries);
        report_.bytesRead += result.consumed;
        if (result.readError) {
            carry.pending = false;
            ReadFailed(inputPath, input, result.readError);
            return false;
        }
        const bool named = !pieceName.empty();
        if (result.listed || (named && !result.created && listed_.Holds(pieceName.c_str()))) {
            report_.skipped.emplace_back(pieceName.view());
            pieceName.clear();
            return true;
        }
        if (result.created) report_.written.emplace_back(pieceName.view());
        if (named && !result.complete) {
            report_.unwritable.push_back(
                StepFailed(std::string(pieceName.view()), result.writeStep, result.writeError));
            report_.complete = false;
        }
        return true;
    }

    const PieceReport& Report() const { return report_; }

private:
    // A folder the pieces go to, and the folder of the run's own beside
    // them where their temporaries are made from its second piece on: under
    // Wine the creation of a name reads every name of its folder, which for
    // a folder filling with pieces grows with each one, while the making and
    // removal of a folder of its own pays only when more than one piece
    // goes there. A staging folder of the run needs none: its files are
    // made at their own names.
    struct PieceFolder {
        std::string path;
        int pieces = 1;   // bound for it so far
        std::unique_ptr<StagingFolder> temporaries = {};
    };

    // Temporaries that a killed earlier run left in a folder go before this
    // run's first piece there (its own folder for temporaries comes after,
    // so that the sweep has fewer names to read). Gives where the piece's
    // temporary is made, or null: beside it.
    const StagingFolder* FolderFor(const PathBuffer& pieceName) {
        if (pieceName.empty()) return nullptr;
        const char* separator = LastSeparator(pieceName.c_str());
        std::string path(pieceName.c_str(), separator == nullptr ? 0 : separator - pieceName.c_str() + 1);
        auto found = std::find_if(folders_.begin(), folders_.end(),
                                  [&](const PieceFolder& folder) { return folder.path == path; });
        if (found == folders_.end()) {
            RemoveStaleTemporaries(path);
            folders_.push_back(PieceFolder{std::move(path)});
            return nullptr;
        }
        if (found->pieces++ == 1 && !IsStagingFolderOfRun(found->path)) {
            // One that cannot be made leaves the temporaries beside their pieces.
            found->temporaries = std::make_unique<StagingFolder>(found->path);
        }
        return found->temporaries.get();
    }

    FileIdentitySet listed_;
    FileAccess access_;
    SegmentBuffer buffer_;   // one block for every piece
    PieceReport report_;
    std::vector<PieceFolder> folders_;   // folders whose stale temporaries are gone
};

}   // namespace vorlix
