#include "CPgStore.h"

std::unique_ptr<CScoreStore> OpenPgStore(const std::string&, const CScoreStore::COptions&,
                                         std::string& error)
{
    error = "this vornik-scored was built without PostgreSQL; use a database file";
    return nullptr;
}
