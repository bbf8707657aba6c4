// The names of the pages a run publishes, of the links between them, and of
// the files written under other names until they are whole: formed here, and
// recognised again here, only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Room for the text of a chart number (formatChartNumber), its NUL included.
constexpr std::size_t kChartNumberRoom = 12;

/// Writes `chart` as page names and links show it, with at least three digits
/// ("007", "1234", "-005"), and a NUL into `out` (kChartNumberRoom bytes);
/// returns its length.
std::size_t formatChartNumber(char* out, int chart);

/// The page of chart `chart`: PREFIX_NNN.html, `prefix` with its folder.
std::string chartPageName(std::string_view prefix, int chart);
/// The name index page: PREFIX_ndx.html.
std::string indexPageName(std::string_view prefix);

/// The part of `prefix` that links use: pages link to pages in their own
/// folder, so a folder in the prefix ("site/ped") is left out of every link.
std::string_view linkPrefix(std::string_view prefix);

/// Most bytes of a link's opening besides its link prefix, for chart numbers
/// of 32 bits and positions of two digits.
constexpr std::size_t kChartLinkMarkup = sizeof "<A HREF = \"_-2147483648.html#p01n15\">" - 1;

/// Writes the opening of the link to position `position` of the chart whose
/// number reads `chartNumber` (formatChartNumber): <A HREF = "LINK_NNN.html#p01nPP">,
/// PP with at least two digits. Returns the end; no NUL is written.
char* putChartLink(char* out, std::string_view linkPrefix, std::string_view chartNumber, int position);

/// The characters of its own a staged page name has.
constexpr std::size_t kStagedUniqueLength = 6;

/// The name a page is written under until the run has succeeded: the page's
/// name, '.', the kStagedUniqueLength characters `unique`, ".$$$".
std::string stagedPageName(std::string_view page, std::string_view unique);
/// The name an index file is written under until all three are whole: its name and ".$$$".
std::string stagedIndexName(std::string_view indexFile);

/// What the names of all pages of the prefix of `page` (a name without its
/// folder) begin with: the name up to its last '_' ("ped_"), or all of it.
std::string_view pageStem(std::string_view page);
/// Whether `name` (without folder) is the staged name of a page whose name
/// begins with `stem`.
bool isStagedPageName(std::string_view name, std::string_view stem);

}  // namespace platform
