/*
 * Caches one mkdtemp folder per prefix, so later calls with that prefix return the same path.
 */
#include "BenchFolder.h"

#include <cstdlib>
#include <map>

std::string BenchFolder(const char* prefix) {
    static std::map<std::string, std::string> made;
    auto it = made.find(prefix);
    if (it == made.end()) {
        std::string templ = std::string("/tmp/") + prefix + "_XXXXXX";
        const char* dir = mkdtemp(&templ[0]);
        // A failed mkdtemp caches an empty string, which is never retried.
        it = made.emplace(prefix, dir ? dir : "").first;
    }
    return it->second;
}
