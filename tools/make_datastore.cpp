// Build-time helper: creates a fresh data store from the schema file when none exists yet.
// Usage: make_datastore SCHEMA.sql TARGET.db
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCHEMA.sql TARGET.db\n", argv[0]);
        return 2;
    }
    const std::filesystem::path target = argv[2];
    // An existing store is never replaced: it holds the operator's scripts and music. A link that
    // leads nowhere counts as one too (the operator's store may be on a medium not mounted now).
    if (std::filesystem::exists(std::filesystem::symlink_status(target)))
        return 0;

    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream schema;
    schema << in.rdbuf();

    // Made under a hidden name beside the target and linked into place only when whole; the link
    // fails rather than replace a store that appeared in the meantime.
    const std::filesystem::path temp = target.parent_path()
        / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".new");
    std::filesystem::remove(temp);
    sqlite3* db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", temp.c_str());
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    const bool made = sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!made) {
        std::fprintf(stderr, "schema failed: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
    sqlite3_close(db);
    const int linked = made ? ::link(temp.c_str(), target.c_str()) : -1;
    const bool alreadyThere = linked != 0 && errno == EEXIST;
    std::filesystem::remove(temp);
    if (made && linked != 0 && !alreadyThere) {
        std::fprintf(stderr, "cannot create %s\n", target.c_str());
        return 1;
    }
    return made ? 0 : 1;
}
