// A small program whose file calls are known one by one: the injector's test
// runs it under a fault and reads what each call returned. Usage:
//   veltrane_fault_probe SCOPE_DIR OUTSIDE_DIR
// Prints one line per call: "label result errno", errno being 0 unless the
// call reported a failure. A call whose handle could not be made is skipped.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

void Report(const char* label, long result, bool failed) {
    const int err = failed ? errno : 0;
    char line[128];
    int n = snprintf(line, sizeof line, "%s %ld %d\n", label, result, err);
    if (n > 0 && ::write(STDOUT_FILENO, line, static_cast<size_t>(n)) < 0) _exit(3);
}

int Checked(const char* label, int result) {
    Report(label, result, result < 0);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string in = argv[1], out = argv[2];

    int outside = Checked("open-outside", ::open((out + "/x").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600));
    int fd = Checked("open", ::open((in + "/a").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600));
    for (int i = 0; i < 4; ++i) {
        if (outside >= 0) Report("write-outside", ::write(outside, "out\n", 4), false);
        if (fd >= 0) {
            ssize_t n = ::write(fd, "abcdefgh", 8);
            Report("write", n, n < 0);
        }
    }
    if (::write(STDERR_FILENO, "probe\n", 6) != 6) Report("write-stderr", -1, true);
    if (fd >= 0) {
        Checked("fsync", ::fsync(fd));
        Checked("close", ::close(fd));
    }

    if (FILE* fp = ::fopen((in + "/b").c_str(), "w")) {
        Report("fopen", 1, false);
        for (int i = 0; i < 3; ++i) {
            size_t n = ::fwrite("12345678", 1, 8, fp);
            Report("fwrite", static_cast<long>(n), n != 8);
        }
        Checked("fflush", ::fflush(fp));
        Checked("fclose", ::fclose(fp));
    } else {
        Report("fopen", 0, true);
    }

    Checked("rename", ::rename((in + "/a").c_str(), (in + "/c").c_str()));
    Checked("mkdir", ::mkdir((in + "/d").c_str(), 0700));
    std::string temp = in + "/t.XXXXXX";
    int t = Checked("mkstemp", ::mkstemp(temp.data()));
    if (t >= 0) {
        Checked("close", ::close(t));
        Checked("unlink", ::unlink(temp.c_str()));
    }

    int r = Checked("open", ::open((in + "/b").c_str(), O_RDONLY));
    if (r >= 0) {
        char buf[4];
        for (int i = 0; i < 3; ++i) {
            ssize_t n = ::read(r, buf, sizeof buf);
            Report("read", n, n < 0);
        }
        Checked("close", ::close(r));
    }
    if (outside >= 0) ::close(outside);
    return 0;
}
