/*
 * Parses a tab-separated manifest into entries, stopping with an exception at the first line that
 * has fewer than three tabs.
 */
#include "Manifest.h"

#include <fstream>
#include <stdexcept>

std::vector<ManifestEntry> readManifest(const std::string& manifestPath)
{
    std::ifstream in(manifestPath);
    if (!in)
        throw std::runtime_error("cannot read " + manifestPath);
    std::vector<ManifestEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t a = line.find('\t');
        // A missing tab carries npos forward, so the single check on c covers all three.
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
        if (c == std::string::npos)
            throw std::runtime_error("bad manifest line: " + line);
        // The path is everything after the third tab, so further tabs stay in it.
        entries.push_back(ManifestEntry{line.substr(0, a) == "d", std::stoull(line.substr(a + 1, b - a - 1)),
                                        line.substr(b + 1, c - b - 1), line.substr(c + 1)});
    }
    return entries;
}
