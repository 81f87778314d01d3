#pragma once
// UTF-8 <-> UTF-16 conversion and small string helpers shared by the game and the service.
// Game text is counted in 16-bit units; labels and files hold UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace pt {

// Invalid UTF-8 sequences become U+FFFD rather than throwing.
std::u16string ToU16(std::string_view utf8);
std::string ToU8(std::u16string_view utf16);
// Valid means no overlong forms, no surrogates and nothing past U+10FFFF.
bool IsValidUtf8(std::string_view s);
// Code points in UTF-8 text: the bytes that are not continuation bytes. Check
// IsValidUtf8 first where the text comes from outside.
size_t CodePointCount(std::string_view utf8);

// Splits at every occurrence of sep, keeping empty pieces ("a||b" -> a, "", b).
// An empty input gives one empty piece.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
std::vector<std::u16string> Split(std::u16string_view s, std::u16string_view sep);

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);
std::u16string ReplaceAll(std::u16string s, std::u16string_view from, std::u16string_view to);

std::string RemoveAll(std::string s, char c);

}  // namespace pt
