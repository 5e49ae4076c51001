// A stand-in program for tests: appends one line "pid=<pid> cwd=<folder> argv=<arguments>" to the file
// named by $TAVIX_SLEEPER_LOG (when set), then sleeps until it is killed.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("TAVIX_SLEEPER_LOG")) {
        char cwd[PATH_MAX] = "";
        if (!::getcwd(cwd, sizeof cwd))
            cwd[0] = '\0';
        std::string line = "pid=" + std::to_string(::getpid()) + " cwd=" + cwd + " argv=";
        for (int i = 0; i < argc; ++i) {
            if (i > 0)
                line += ' ';
            line += argv[i];
        }
        line += '\n';
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            if (::write(fd, line.data(), line.size()) < 0)
                std::perror("sleeper");
            ::close(fd);
        }
    }
    for (;;)
        ::pause();
}
