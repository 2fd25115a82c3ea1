// mutagen, an independent reader of ID3v2 tags (python3-mutagen, run with
// /usr/bin/python3: the python3 first on the path may lack it), over every
// .mp3 file of a folder.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "support/cli_run.h"
#include "support/commands.h"

namespace vorlix::testing {

// {name: texts} for every .mp3 file of folder, by name: texts is the dict
// that read (Python, lines indented by four spaces) fills from tag, the
// file's tag loaded as ID3(name, load); {"error"} where mutagen reads none.
inline nlohmann::json MutagenRead(const std::filesystem::path& folder, const std::string& load, const std::string& read) {
    const std::string script = "import json, os\nimport mutagen.id3 as id3\nout = {}\n"
                               "for name in sorted(os.listdir('.')):\n"
                               "    if not name.endswith('.mp3'):\n        continue\n"
                               "    try:\n        tag = id3.ID3(name" + load + ")\n"
                               "    except Exception as e:\n        out[name] = {'error': str(e)}\n        continue\n"
                               "    texts = {}\n" + read + "    out[name] = texts\nprint(json.dumps(out))\n";
    const CliRun run = RunCliIn(folder, "/usr/bin/python3", "-c " + ShellQuote(script));
    EXPECT_EQ(run.status, 0) << "mutagen (python3-mutagen) is needed: " << run.err;
    return run.status == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
}

}   // namespace vorlix::testing
