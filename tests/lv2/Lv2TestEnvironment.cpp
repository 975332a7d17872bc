/*
 * Reads the LV2 tests' settings once from the key=value file named by VANTOR_LV2_TEST_CONFIG,
 * makes and removes unique temporary directories under its tmp root, and runs a program with its
 * output gathered in a file inside such a directory. config() caches the parsed file in a
 * function-local static, so TempDir and every test share one parse. runProcess depends on a
 * TempDir already existing, because its log file is written there.
 */
#include "Lv2TestEnvironment.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vantor::lv2::test
{
namespace
{
// Lines without '=' are ignored and each line is split at its first '=', so a value may itself
// contain '='. A repeated key keeps its last value. The four keys must all be present and
// non-empty.
TestConfig readConfig()
{
    const char* path = std::getenv ("VANTOR_LV2_TEST_CONFIG");
    if (path == nullptr)
        throw std::runtime_error ("VANTOR_LV2_TEST_CONFIG is not set: run these tests through ctest");

    std::ifstream file (path);
    std::map<std::string, std::string> values;
    for (std::string line; std::getline (file, line);)
        if (const auto equals = line.find ('='); equals != std::string::npos)
            values[line.substr (0, equals)] = line.substr (equals + 1);

    for (const auto* key : { "bundle", "uri", "host", "tmp" })
        if (values[key].empty())
            throw std::runtime_error (std::string ("no ") + key + " in " + path);
    return { values["bundle"], values["uri"], values["host"], values["tmp"] };
}
} // namespace

const TestConfig& config()
{
    // If readConfig throws, the static stays uninitialised and the next call to config() parses
    // the file again.
    static const TestConfig loaded = readConfig();
    return loaded;
}

TempDir::TempDir()
{
    std::filesystem::create_directories (config().tmpRoot);
    auto pattern = (config().tmpRoot / "lv2-XXXXXX").string();
    // mkdtemp replaces the six X's of pattern in place, so on success pattern holds the new
    // directory's name.
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a directory under " + config().tmpRoot.string());
    dir = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all (dir, ignored);
}

ProcessResult runProcess (const std::vector<std::string>& args, const TempDir& dir)
{
    const auto logPath = dir.file ("process-output.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptor 1 is opened onto the log file and 2 is duplicated from it, so stdout and stderr
    // mix in one file in the order they were written.
    posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back (const_cast<char*> (arg.c_str()));
    argv.push_back (nullptr);

    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path and does no PATH search, so args.front() must name the
    // program's file.
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        throw std::runtime_error ("cannot start " + args.front());

    int status = 0;
    waitpid (pid, &status, 0);

    std::ifstream log (logPath);
    std::stringstream output;
    output << log.rdbuf();
    // A process ended by a signal reports -1 here rather than a status.
    return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, output.str() };
}
} // namespace vantor::lv2::test
