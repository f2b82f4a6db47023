#include "CScoreStore.h"

#include "CPgStore.h"
#include "CSqliteStore.h"

bool CScoreStore::IsConnectionString(const std::string& database)
{
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<CScoreStore> CScoreStore::Open(const std::string& database, const COptions& options,
                                               std::string& error)
{
    if (IsConnectionString(database))
        return OpenPgStore(database, options, error);
    auto store = std::make_unique<CSqliteStore>(options);
    if (!store->Open(database, error))
        return nullptr;
    return store;
}

// The table opens with one empty row, so that every name line, the best one included, follows a
// line feed: the game announces a player whose name stands between two line feeds. The lines
// are separated, not terminated, by line feeds.
std::string CScoreStore::TableText(const std::vector<CEntry>& entries)
{
    if (entries.empty())
        return {};
    // The empty row: an empty name line, a line feed, an empty score line.
    std::string text = "\n";
    for (const CEntry& entry : entries) {
        text += '\n';
        text += entry.name;
        text += '\n';
        text += std::to_string(entry.score);
    }
    return text;
}
