// Line helpers of the XRDML reader.
#pragma once

#include <string_view>
#include <vector>

namespace patternio {

// True when the line holds the element: a "<" before the name, a ">" after
// it.  The attribute text runs from attr_begin to attr_end (exclusive).
bool xml_find_element(std::string_view line, std::string_view element, std::size_t* attr_begin,
                      std::size_t* attr_end);
// The element's text read as one real; the value is left alone when there is none.
void xml_element_real(std::string_view line, float& value);
// The numbers of the element's text.
void xml_element_numbers(std::string_view line, std::vector<float>& values);

}  // namespace patternio
