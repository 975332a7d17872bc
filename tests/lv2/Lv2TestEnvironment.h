// What the LV2 tests share: the plug-in under test (from the file VANTOR_LV2_TEST_CONFIG
// names), a temporary directory under the injected root, and running a host as a process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantor::lv2::test
{
struct TestConfig
{
    std::string bundle, uri, host;
    std::filesystem::path tmpRoot;
};

const TestConfig& config();

// A fresh directory under the configured root, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir; }
    std::string file (const std::string& name) const { return (dir / name).string(); }

private:
    std::filesystem::path dir;
};

struct ProcessResult
{
    int exitCode; // -1 when the process did not exit normally
    std::string output; // stdout and stderr together
};

// Runs a program (no shell) with its output captured in a file of `dir`.
ProcessResult runProcess (const std::vector<std::string>& args, const TempDir& dir);
} // namespace vantor::lv2::test
