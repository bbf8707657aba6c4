/*
 * Builds the names of chart pages, index pages and their staged forms from a prefix, along with
 * the links between pages, and recognises staged names again. The builders and isStagedPageName
 * share the same extension and suffix constants, so a change to the staged form must keep both
 * sides in step.
 */
#include "platform/file_names.h"

#include <cstring>

#include "platform/decimal.h"

namespace platform {
namespace {

constexpr std::string_view kPageExtension = ".html";
constexpr std::string_view kIndexPageTail = "_ndx";
constexpr std::string_view kStagedSuffix = ".$$$";
// What a staged page name adds to the page's name.
constexpr std::size_t kStagedPageTail = 1 + kStagedUniqueLength + kStagedSuffix.size();

// Adds no NUL and checks no room; the caller provides the space and goes on from the returned end.
char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

std::size_t formatChartNumber(char* out, int chart) {
  char* end = putDecimal(out, chart, 3, 3);
  *end = '\0';
  return static_cast<std::size_t>(end - out);
}

std::string chartPageName(std::string_view prefix, int chart) {
  char number[kChartNumberRoom];
  std::size_t length = formatChartNumber(number, chart);
  std::string name(prefix);
  name.append("_").append(number, length).append(kPageExtension);
  return name;
}

std::string indexPageName(std::string_view prefix) {
  // The prefix keeps its directory: "out/run" gives "out/run_ndx.html".
  return std::string(prefix).append(kIndexPageTail).append(kPageExtension);
}

std::string_view linkPrefix(std::string_view prefix) {
  std::size_t slash = prefix.rfind('/');
  // "out/run" becomes "run", which makes a link relative to the directory of the page holding it.
  return slash == std::string_view::npos ? prefix : prefix.substr(slash + 1);
}

char* putChartLink(char* out, std::string_view linkPrefix, std::string_view chartNumber, int position) {
  out = put(out, "<A HREF = \"");
  out = put(out, linkPrefix);
  *out++ = '_';
  out = put(out, chartNumber);
  out = put(out, kPageExtension);
  out = put(out, "#p01n");
  out = putDecimal(out, position, 2, 2);
  return put(out, "\">");
}

std::string stagedPageName(std::string_view page, std::string_view unique) {
  return std::string(page).append(".").append(unique).append(kStagedSuffix);
}

std::string stagedIndexName(std::string_view indexFile) { return std::string(indexFile).append(kStagedSuffix); }

std::string_view pageStem(std::string_view page) {
  std::size_t underscore = page.rfind('_');
  // The underscore stays in the stem: "run_ndx.html" gives "run_", so names starting with "run2_"
  // do not match it.
  return underscore == std::string_view::npos ? page : page.substr(0, underscore + 1);
}

bool isStagedPageName(std::string_view name, std::string_view stem) {
  // The length test comes first because the subtraction below would wrap around for a name shorter
  // than the tail.
  if (name.size() < stem.size() + kPageExtension.size() + kStagedPageTail || !name.starts_with(stem)) return false;
  std::string_view page = name.substr(0, name.size() - kStagedPageTail);
  // The unique part is checked only for its length and place, not for its characters.
  return page.ends_with(kPageExtension) && name[page.size()] == '.' && name.ends_with(kStagedSuffix);
}

}  // namespace platform
