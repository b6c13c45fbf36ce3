// Temporary folders and whole files, for the tests and the benchmarks.
#pragma once

#include <map>
#include <string>

#include "bmp.h"

namespace fxtest {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it
// unless keep() was called (a failed picture comparison keeps its pictures).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void keep() const { kept_ = true; }

private:
    std::string path_;
    mutable bool kept_ = false;
};

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);

// Every regular file below the folder, by path relative to it.
using Files = std::map<std::string, Bytes>;
Files files_in(const std::string& folder);

} // namespace fxtest
