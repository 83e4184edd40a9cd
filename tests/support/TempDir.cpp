/*
 * Gives tests a private directory and a temporary change of working directory, both undone by
 * destructors even when a test leaves early.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp overwrites the X characters in place, so it needs this writable copy.
    std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir()
{
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

std::string TempDir::write(const std::string& relative, const std::string& content, bool executable) const
{
    const fs::path file = fs::path(dir) / relative;
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the content is written out before
    // the mode changes.
    std::ofstream(file, std::ios::binary) << content;
    if (executable)
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
    return file.string();
}

std::string TempDir::makeDir(const std::string& relative) const
{
    const fs::path sub = fs::path(dir) / relative;
    fs::create_directories(sub);
    return sub.string();
}

ScopedCwd::ScopedCwd(const std::string& dir) : previous(fs::current_path().string())
{
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd()
{
    std::error_code ignored;
    fs::current_path(previous, ignored);
}
