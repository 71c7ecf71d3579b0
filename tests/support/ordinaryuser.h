// SPDX-License-Identifier: MIT
#pragma once

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

// The user a test lets the program act as where permissions matter: the test's own user, or
// "nobody" when the test runs as root, whom the system lets write anything. Files the program is
// to own are given to that user.
class OrdinaryUser {
public:
    OrdinaryUser() {
        if (::geteuid() != 0) {
            uid_ = ::geteuid();
            gid_ = ::getegid();
        } else if (const passwd* nobody = ::getpwnam("nobody")) {
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
        }
    }

    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // Whether the test itself is root, so that it can make what only root can make.
    static bool TestIsRoot() { return ::geteuid() == 0; }

    // Gives a file to that user.
    bool own(const char* path) const { return !TestIsRoot() || ::lchown(path, uid_, gid_) == 0; }

    // While it lives, the whole process acts as that user; root is kept as the saved user, so
    // that the test can take it back.
    class Acting {
    public:
        explicit Acting(const OrdinaryUser& user) {
            if (!TestIsRoot())
                return;
            group_ = ::setresgid(user.gid_, user.gid_, 0) == 0;
            switched_ = group_ && ::setresuid(user.uid_, user.uid_, 0) == 0;
        }
        ~Acting() {
            if (switched_)
                static_cast<void>(::setresuid(0, 0, 0));
            if (group_)
                static_cast<void>(::setresgid(0, 0, 0));
        }
        Acting(const Acting&) = delete;
        Acting& operator=(const Acting&) = delete;

        // False when the test runs as root and could not become the user.
        bool ok() const { return switched_ || !TestIsRoot(); }

    private:
        bool group_ = false;
        bool switched_ = false;
    };

private:
    uid_t uid_ = 65534;
    gid_t gid_ = 65534;
};
