// SPDX-License-Identifier: MIT
#include "warning_lines.h"

#include "warnings/warning_kinds.h"

namespace {

// Each line of standard error with its line end, as Windows writes it too.
template <typename Each>
void eachLine(const std::string& err, Each each) {
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    // The last piece may have no line end. It then runs to the end of the text, since npos + 1
    // would wrap to 0 and start the loop over.
    end = end == std::string::npos ? err.size() : end + 1;
    each(err.substr(at, end - at));
    at = end;
  }
}

}  // namespace

std::vector<Found> warningsIn(const std::string& err) {
  std::vector<Found> found;
  const std::string head = "program.t16:";
  eachLine(err, [&](std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, head.size(), head) != 0) return;
    line.erase(0, head.size());
    // The second colon closes the place: in "1:9: warning: ..." it stands at index 3, so place is
    // "1:9", and colon + 2 steps over it and the blank after it.
    std::size_t colon = line.find(':', line.find(':') + 1);
    std::string place = line.substr(0, colon);
    std::string rest = line.substr(colon + 2);
    if (rest.compare(0, 9, "warning: ") == 0) {
      // Searched from the back, since the name closes the line. The 5 taken off the length are the
      // four characters of " [-W" and the closing ']'.
      std::size_t name = rest.rfind(" [-W");
      found.push_back(
          {place, rest.substr(name + 4, rest.size() - name - 5), rest.substr(9, name - 9)});
    } else if (rest.compare(0, 6, "note: ") == 0) {
      found.push_back({place, "note", rest.substr(6)});
    }
  });
  return found;
}

// Lines are kept with their line ends, so the result can be compared byte for byte. Unlike
// warningsIn, this asks for no file name at the start of a line.
std::string withoutWarnings(const std::string& err) {
  std::string kept;
  eachLine(err, [&](const std::string& line) {
    if (line.find(": warning: ") == std::string::npos && line.find(": note: ") == std::string::npos)
      kept += line;
  });
  return kept;
}

bool runOnly(const std::string& kind) {
  for (const WarningKind& w : kWarningTable)
    if (kind == w.name) return w.seen == SeenBy::kRun;
  return kind == "note";
}

bool checkOnly(const std::string& kind) {
  for (const WarningKind& w : kWarningTable)
    if (kind == w.name) return w.seen == SeenBy::kCheck;
  return false;
}

std::vector<std::string> warningPlaces(const std::string& err, bool with_run_only) {
  std::vector<std::string> places;
  for (const Found& f : warningsIn(err))
    if ((with_run_only || !runOnly(f.kind)) && !checkOnly(f.kind))
      places.push_back(f.place + " " + f.kind);
  return places;
}
