#pragma once

// A second, unprivileged user of this machine, for tests where another local user prepares
// the ground (plants a link, owns a folder) and the program runs as root. Made with useradd
// for the test and removed again; a test that cannot have one skips with the reason.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane::test {

class OtherUser {
public:
    OtherUser() {
        if (::geteuid() != 0) {
            unavailable_ = "a second user is made with useradd, which needs root";
            return;
        }
        // One name per test process: tests may run side by side.
        name_ = "ovtest" + std::to_string(::getpid());
        if (Run({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell",
                 "/usr/sbin/nologin", "--user-group", name_}) != 0) {
            unavailable_ = "useradd could not make the user " + name_;
            return;
        }
        const passwd* account = ::getpwnam(name_.c_str());
        if (account == nullptr) {
            unavailable_ = "the new user " + name_ + " is not in the password database";
            return;
        }
        uid_ = account->pw_uid;
        gid_ = account->pw_gid;
    }
    ~OtherUser() {
        if (uid_ != 0)
            Run({"/usr/sbin/userdel", name_});
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // Why there is no second user; empty when there is one.
    const std::string& Unavailable() const { return unavailable_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }
    const std::string& Name() const { return name_; }

    // Runs a shell command as this user (its own uid, gid and no other groups); the exit
    // status, or -1.
    int Do(const std::string& shellCommand) const {
        return Run({"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                    "--clear-groups", "/bin/sh", "-c", shellCommand});
    }

    // A fresh folder of this user's own (mode 0755) in the shared temporary folder, where it
    // can put what it likes; removed with the object's other things by the caller.
    std::string OwnFolder() const {
        char pattern[] = "/tmp/orvane-other-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return {};
        ::chown(pattern, uid_, gid_);
        ::chmod(pattern, 0755);
        return pattern;
    }

private:
    static int Run(const std::vector<std::string>& argv) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            if (std::FILE* quiet = std::freopen("/dev/null", "w", stdout))
                static_cast<void>(quiet);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) < 0)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string name_;
    std::string unavailable_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

} // namespace orvane::test
