// orn: the command-line program of Orn.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/orn/Commands.h"

namespace {

// Edits between two words, a swap of neighbours counting as one ("plya" is one from "play").
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// An unknown first word is named, with the nearest command when one is close; CLI11 alone would
// only say that a subcommand is required. Answers the exit status, or -1 when the word is known.
int CheckCommandWord(const CLI::App& app, int argc, char** argv) {
    if (argc < 2) return -1;
    const std::string word = argv[1];
    if (word.empty() || word.front() == '-') return -1;
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    if (std::find(names.begin(), names.end(), word) != names.end()) return -1;
    std::string nearest;
    std::size_t best = 3;  // more edits than this is another word, not a typo
    for (const std::string& name : names)
        if (const std::size_t d = EditDistance(word, name); d < best) {
            best = d;
            nearest = name;
        }
    std::cerr << "orn: unknown command \"" << word << "\"";
    if (!nearest.empty()) std::cerr << "; did you mean \"" << nearest << "\"?";
    std::cerr << "\ncommands:";
    for (const std::string& name : names) std::cerr << " " << name;
    std::cerr << " (orn <command> --help tells more)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"orn: build, serve and play Orn content"};
    app.require_subcommand(1);
    orn::AddNewCommand(app);
    orn::AddPackCommand(app);
    orn::AddServeCommand(app);
    orn::AddPlayCommand(app);
    orn::AddApiCommand(app);
    if (const int rc = CheckCommandWord(app, argc, argv); rc >= 0) return rc;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    try {
        if (const int rc = orn::RunNewIfChosen(); rc >= 0) return rc;
        if (const int rc = orn::RunPackIfChosen(); rc >= 0) return rc;
        if (const int rc = orn::RunServeIfChosen(); rc >= 0) return rc;
        if (const int rc = orn::RunPlayIfChosen(); rc >= 0) return rc;
        if (const int rc = orn::RunApiIfChosen(); rc >= 0) return rc;
    } catch (const std::exception& e) {
        std::cerr << "orn: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its font caches (a screenshot's text) for the life of the process and frees them
// only in FcFini, which is unsafe while pango may still use them: sanitizer builds of orn skip them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
