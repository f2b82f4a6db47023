#pragma once

#include "CScoreStore.h"

// The scores in a PostgreSQL database that several services share; the allowance of each address
// is counted in the database, so it holds across all of them. conninfo is a postgresql:// string,
// libpq's environment variables and password file filling in what it leaves out. Built without
// libpq, this says so in error and returns null.
std::unique_ptr<CScoreStore> OpenPgStore(const std::string& conninfo,
                                         const CScoreStore::COptions& options, std::string& error);
