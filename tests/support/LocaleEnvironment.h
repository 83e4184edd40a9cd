/*
 * Swaps the process's locale variables for the lifetime of one object. The constructor saves and
 * clears the listed names before applying the given values, and the destructor puts the saved ones
 * back. The environment is shared by the whole process, so overlapping objects must end in reverse
 * order of creation.
 */
#ifndef QUILLON_TESTS_SUPPORT_LOCALEENVIRONMENT_H
#define QUILLON_TESTS_SUPPORT_LOCALEENVIRONMENT_H

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The locale variables as given for a scope (the others, and those given
/// as nullptr, unset), then put back as they were.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const char* name : names) {
            const char* old = std::getenv(name);
            // Copied into a string because getenv's pointer may not outlive the unsetenv below;
            // nullopt keeps unset apart from set but empty.
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(name);
        }
        for (const auto& [name, value] : values) {
            if (value)
                setenv(name, value, 1);
        }
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : saved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

private:
    static constexpr const char* names[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

#endif
