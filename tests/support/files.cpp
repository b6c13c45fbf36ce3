/*
 * Makes and removes a test's own folder and moves whole files between disk and memory; files_in
 * takes a snapshot of a folder by calling read_file on what it finds.
 */
#include "files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fxtest {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fxtest.XXXXXX";
    // mkdtemp writes the name it chose over the six X's, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr)
        std::abort();
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    if (kept_)
        return;
    // Errors land here and are dropped, since a destructor must not throw. In the loop a folder
    // gets its permissions before increment steps into it.
    std::error_code ignored;
    // Folders a test made unreadable or unwritable must still go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

Bytes read_file(const std::string& path)
{
    // A file that cannot be opened gives empty bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Files files_in(const std::string& folder)
{
    Files files;
    // is_regular_file follows links, hence the second test. The file folder/sub/a gets the key
    // sub/a.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry.path());
    return files;
}

} // namespace fxtest
