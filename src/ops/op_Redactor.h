// Taking secrets out of text that leaves the controller.
#pragma once

#include <bitset>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace services::ops {

/// Takes out of a text, line by line, what is known to be secret and what looks like it:
///
/// - the values that it was given, as they are, and as JSON, TOML or a URL write them; at the end
///   of a field of a line their beginnings too, since that may have been cut;
/// - what stands before the "@" of a word with a ":", as in scheme://NAME:PASSWORD@HOST;
/// - the rest of a line behind a key whose name says secret (password, token, community, key, hash
///   ...), a "=" or ":", and behind an option of such a name;
/// - private keys in PEM.
///
/// It errs on the side of the secret. One of a form that none of these knows is not found.
class Redactor {
 public:
  /// What stands in a secret's place.
  static constexpr const char* mark = "(secret)";

  /// Adds a value to take out wherever it stands; of several lines each counts. One of fewer than
  /// four bytes is taken out only where no letter or digit is beside it.
  void addSecret(std::string_view value);

  /// The name of a value that is secret.
  static bool isSecretName(std::string_view name);

  /// What is left of the next line of a text, which holds no line feed.
  std::string line(std::string_view line);
  /// Begins another text.
  void beginText() { m_inKey = false; }

  /// A text of its own, of several lines.
  std::string text(std::string_view text);

 private:
  void add(const std::string& value);
  std::size_t secretAt(std::string_view line, std::size_t place) const;
  std::string withoutKnown(std::string_view line) const;

  using Values = std::set<std::string, std::less<>>;

  Values m_known;
  std::bitset<65536> m_firstTwo;  // bytes of any of them
  Values m_short;                 // of fewer than four bytes
  bool m_inKey = false;           // between the first and the last line of a private key
};

}  // namespace services::ops
