#ifndef QUILLON_TESTS_TEMPDIR_H
#define QUILLON_TESTS_TEMPDIR_H

#include <string>

/// A directory made fresh for one test and removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    /// Writes `content` to `relative` (parents made as needed); returns the full path.
    std::string write(const std::string& relative, const std::string& content, bool executable = false) const;
    /// Makes the directory `relative` and its parents; returns the full path.
    std::string makeDir(const std::string& relative) const;

private:
    std::string dir;
};

/// Changes the working directory for a scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string previous;
};

#endif
