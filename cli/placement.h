// Where the outputs of a writing command land and what they are called, and
// the rule that no file is replaced unless asked.
//
// Every output is made in a staging folder of the run's own in the folder it
// lands in (base/new_file.h) and placed only when the operation is done
// (but the one output of a run that knows its name before it starts, which
// is written beside that name, see WritesDirectly):
// every name is checked first (none may exist, unless --force; no two may be
// one), and each then takes its name by a rename that refuses a name that
// appeared meanwhile. A refused name fails the run and removes what it had
// placed. So a split by size, whose last names are known only at its end,
// replaces nothing either, and a dry run is the same run with nothing placed.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/new_file.h"
#include "cli/output.h"
#include "cli/progress.h"

namespace vorlix::cli {

struct PlacementOptions {
    std::string folder;         // -d: every output there (made when missing); empty: beside its input
    std::string nameTemplate;   // --name; empty: the default names
    bool force = false;         // replace files of the outputs' names
    bool dryRun = false;        // say what would be made, make nothing
    std::string single;         // -o of a one-piece command: the piece's name ("-": standard output)
};

// --force/-f and --dry-run; with pieces, -d/--output-dir and --name besides.
void AddPlacementOptions(CLI::App& command, PlacementOptions& options, bool pieces);
// -o/--output for a command of one piece (cut, extract), which -d and --name then do not go with.
void AddSingleOutput(CLI::App& command, PlacementOptions& options);

// The texts of a CUE sheet's track, for a name template.
struct TrackFields {
    std::string track;   // the number as the default names write it ("01")
    std::string title;
    std::string performer;
    std::string album;
};

// What a piece's name may be made of.
struct PieceFields {
    std::string stem;   // the input's file name without its extension
    std::string extension;
    std::uint64_t number = 1;
    std::optional<double> start;   // seconds into the input
    std::optional<double> end;
    const TrackFields* track = nullptr;
};

// A --name template: text with the fields {stem} {n} {n:W} {ext} {start}
// {end} {track} {title} {performer} {album}; "{{" and "}}" stand for braces.
// A template without {ext} gets "." and the extension at its end.
class NameTemplate {
public:
    // Nothing, with the reason in error, for a template that is no template.
    static std::optional<NameTemplate> Parse(const std::string& text, std::string& error);

    // The name; each field's text with the characters no name may hold as '_'.
    std::string Render(const PieceFields& fields) const;
    // Whether the name differs from piece to piece by itself ({n}, {start},
    // {end} or {track}).
    bool NamesEachPiece() const;
    bool UsesTimes() const;
    bool UsesTrack() const;

private:
    enum class Field { Text, Stem, Number, Extension, Start, End, Track, Title, Performer, Album };
    struct Part {
        Field field = Field::Text;
        std::string text;   // Field::Text
        int width = 4;      // Field::Number
    };
    bool Uses(std::initializer_list<Field> fields) const;
    std::vector<Part> parts_;
};

// The text of a name part: the characters no file name may hold on Linux or
// Windows (/ \ : * ? " < > | and control characters), and bytes that are no
// UTF-8, as '_'.
std::string NamePart(std::string_view text);

// A staged output and the name it takes ("-": standard output).
struct PlannedOutput {
    std::string staged;
    std::string target;
};

class Placement {
public:
    // An invalid template is reported (exit 2) here; Ok() then says false.
    Placement(Output& output, const PlacementOptions& options);

    bool Ok() const { return ok_; }
    const PlacementOptions& Options() const { return options_; }
    const std::optional<NameTemplate>& Template() const { return template_; }

    // The folder an input's outputs land in, with its separator ("" for the
    // current folder): -d, or the input's own; for "-" (standard output), the
    // temporary folder, where its copy is staged.
    std::string FolderFor(const std::string& input) const;
    // The path an output of the run is staged under, in the staging folder
    // of the folder it lands in (made once, and -d with it); nothing after a
    // reported failure.
    std::optional<std::string> Staged(const std::string& landsIn, const std::string& name);

    // Before anything is written: fails (exit 1) naming every one of names
    // that exists, unless --force; false then.
    bool CheckFree(const std::vector<std::string>& names);
    // Whether a run of one output, whose name is known before it starts,
    // writes it straight beside that name: a new file of base/new_file.h,
    // under a temporary name of its own, created exclusively and removed on
    // an interrupt, that takes the name when whole by a rename that refuses
    // a name that exists, unless --force. The one name is checked before the
    // run (CheckFree), so no staging folder is needed, nor a second rename.
    // Not for --dry-run, which places nothing, nor standard output, which
    // gets a copy of a staged file.
    bool WritesDirectly() const { return !options_.dryRun && options_.single != "-"; }
    // Before such a run, after CheckFree: the folder it lands in made (-d)
    // and rid of what a killed run left there, and with --force the name
    // refused (exit 2) when it is an input's own. False after a reported failure.
    bool PrepareDirect(const std::string& target, const std::vector<std::string>& inputs);
    // Places the outputs (or, with --dry-run, says what it would do), after
    // checking that no two take one name (exit 2), that none is one of the
    // inputs, and, without --force, that none exists. False after a reported
    // failure: nothing of the run is left then.
    bool Place(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& inputs);
    // The same for count outputs given one by one (plan(i), from 0), so that
    // a run of many pieces keeps none of their names: each is worked out
    // again where it is needed, a few bytes a piece kept meanwhile.
    bool Place(std::size_t count, const std::function<PlannedOutput(std::size_t)>& plan,
               const std::vector<std::string>& inputs);

    // Progress of the run (cli/progress.h): what its staging folders and
    // the temporaries of its direct outputs hold, of total bytes.
    std::unique_ptr<Progress> Watch(std::uint64_t total) const;

    // With --force, after a run whose pieces are numbered: the pieces
    // numbered past the last one made (last) whose names still hold files,
    // from an earlier run, named on standard error so that they are not
    // taken for this run's. nameOf gives a piece's name by its number; the
    // walk ends at the first name that holds nothing or does not change with
    // the number (-o NAME: this run's own piece). Names by times or tracks
    // do not run on in numbers: nothing is named then.
    void NoteStalePieces(std::uint64_t last, const std::function<std::string(std::uint64_t)>& nameOf) const;

private:
    // The folder an output lands in made (-d) and rid of a killed run's
    // leftovers; false after a reported failure.
    bool Ready(const std::string& landsIn);
    // Fails naming the names that hold something (kindOf: what name i holds)
    // that no output may replace, or, without --force, any; true then.
    bool Refuse(std::size_t count, const std::function<std::string(std::size_t)>& name,
                const std::function<FileKind(std::size_t, const std::string&)>& kindOf);

    Output& output_;
    PlacementOptions options_;
    std::optional<NameTemplate> template_;
    bool ok_ = true;
    std::map<std::string, std::unique_ptr<StagingFolder>> staging_;
    std::vector<std::string> direct_;   // the folders direct outputs land in
};

// The clock text of a name ({start}, {end}): HH-MM-SS.mmm.
std::string NameClock(double seconds);

}   // namespace vorlix::cli
