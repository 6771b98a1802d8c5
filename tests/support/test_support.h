// What the C++ tests and the fuzzers share: bytes shown in hexadecimal, files read and written
// whole, a private temporary folder, and the cases kept as data under tests/cases
// (TEST_CASES_DIR).
#ifndef TEST_SUPPORT_TEST_SUPPORT_H
#define TEST_SUPPORT_TEST_SUPPORT_H

#include <algorithm>   // std::sort
#include <cstddef>     // std::size_t
#include <filesystem>  // std::filesystem
#include <fstream>     // std::ifstream, std::ofstream
#include <iterator>    // std::istreambuf_iterator
#include <random>      // std::random_device
#include <stdexcept>   // std::runtime_error
#include <string>      // std::string, std::getline
#include <utility>     // std::pair
#include <vector>      // std::vector

namespace test_support {

// Shows bytes as hexadecimal pairs, for readable failure messages; at most `limit` of them.
inline std::string hex(const std::string& bytes, std::size_t limit = std::string::npos) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  if (bytes.size() > limit) text += " ...";
  return text;
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder of its own under the temporary folder, removed afterwards.
class scratch_folder {
 public:
  scratch_folder() {
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() /
              ("korvelin-test-" + std::to_string(random()) + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// ---- cases kept as data ------------------------------------------------------------------------

inline std::string cases_path(const std::string& name) {
  return (std::filesystem::path(TEST_CASES_DIR) / name).string();
}

// The bytes a table field stands for: \xHH, \n, \r, \t and \\ escapes, every other byte as is.
inline std::string unescape(const std::string& field) {
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      bytes += field[i];
      continue;
    }
    const char kind = field[++i];
    if (kind == 'x' && i + 2 < field.size()) {
      bytes += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind == 't' ? '\t' : kind;
    }
  }
  return bytes;
}

// The rows of a table under tests/cases: tab-separated fields, unescaped; blank lines and lines
// that start with '#' are left out.
inline std::vector<std::vector<std::string>> read_table(const std::string& name) {
  std::ifstream file(cases_path(name), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + cases_path(name));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> row;
    std::size_t from = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         from = tab + 1, tab = line.find('\t', from)) {
      row.push_back(unescape(line.substr(from, tab - from)));
    }
    row.push_back(unescape(line.substr(from)));
    rows.push_back(row);
  }
  return rows;
}

// A fixed text that a program writes, by its key in tests/cases/messages.tsv, with LF line ends.
inline std::string message(const std::string& key) {
  for (const std::vector<std::string>& row : read_table("messages.tsv")) {
    if (row.size() == 2 && row[0] == key) return row[1];
  }
  throw std::runtime_error("no message " + key + " in messages.tsv");
}

// A golden pair of the conversion: NAME.txt, and NAME.htm, the whole file made from it.
struct conversion_case {
  std::string name;
  std::string text;
  std::string html;
};

// Text with every LF written as CR LF, as the programs write it.
inline std::string crlf(const std::string& text) {
  std::string written;
  for (char c : text) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
}

// A fixed text as a program writes it (CR LF), each {NAME} of `fields` filled in.
inline std::string console(const std::string& key,
                           const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  std::string text = message(key);
  for (const auto& [name, value] : fields) {
    const std::string mark = "{" + name + "}";
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return crlf(text);
}

// The whole HTML file whose body is `body`.
inline std::string document(const std::string& body) {
  return crlf(message("document_head")) + body + crlf(message("document_tail"));
}

// The golden pairs under conversion/, by name. Each holds whichever locale is in force.
inline std::vector<conversion_case> conversion_cases() {
  std::vector<conversion_case> cases;
  for (const auto& entry : std::filesystem::directory_iterator(cases_path("conversion"))) {
    if (entry.path().extension() != ".txt") continue;
    std::filesystem::path html = entry.path();
    html.replace_extension(".htm");
    cases.push_back({entry.path().stem().string(), read_bytes(entry.path().string()),
                     read_bytes(html.string())});
  }
  std::sort(cases.begin(), cases.end(),
            [](const conversion_case& a, const conversion_case& b) { return a.name < b.name; });
  return cases;
}

}  // namespace test_support

#endif
