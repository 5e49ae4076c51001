// Stands in for the update service's web server in acceptance worlds: a real executable (so the updater's
// task list finds it under its own full path), which appends one line per start to "starts.txt" beside
// itself (working folder, then the arguments, separated by tabs) and then waits until it is killed.
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string folder = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(argv[0]);
    const std::string::size_type slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);

    char cwd[PATH_MAX] = {};
    if (!getcwd(cwd, sizeof(cwd)))
        cwd[0] = '\0';
    std::string line = cwd;
    for (int i = 1; i < argc; ++i)
        line += std::string("\t") + argv[i];
    line += "\n";
    if (FILE* record = std::fopen((folder + "/starts.txt").c_str(), "a")) {
        std::fputs(line.c_str(), record);
        std::fclose(record);
    }

    std::signal(SIGHUP, SIG_IGN);
    for (;;)
        pause();
}
