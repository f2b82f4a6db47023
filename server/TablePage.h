#pragma once

#include "CScoreStore.h"

#include <string>
#include <string_view>
#include <vector>

// The table for people and for other programs: a page that reads on a phone and on a desktop,
// with no script and nothing loaded from elsewhere, and the same entries as JSON.
namespace table_page {

std::string EscapeHtml(std::string_view text);
std::string EscapeJson(std::string_view text);

std::string Html(const std::vector<CScoreStore::CEntry>& entries);
std::string Json(const std::vector<CScoreStore::CEntry>& entries);

}  // namespace table_page
