// The movies of a Tellico or GCstar collection: XML read as a stream (expat), one
// entry at a time, each mapped onto the movie record's fields (importrows.h).
//
// Tellico: <tellico><collection type="3"><entry id="..."><title>...</title>... A video
// collection is type 3; the entries of any other collection are no films. The zipped
// form (.tc) holds the XML as tellico.xml (zipentry.h).
// GCstar: <collection type="GCfilms"><item title="..." date="..." ...><synopsis>...
// Simple fields are the item's attributes (or child elements), tables (actors, genres)
// <line><col>...</col></line>. Items of any other collection type are no films.
//
// Safety: the file comes from elsewhere. No entity is ever expanded: a file that
// declares one (the way an "XML bomb" is made) is refused, and so is a reference to an
// entity the file does not declare; no DTD or other external file is loaded (expat
// reads none of them), nothing goes to the network. Elements may nest kMostDepth
// deep, an entry may hold kMostEntryBytes of text and names. A file that breaks the XML
// rules, or one of these limits, is reported with the line and column where it breaks
// and the element it was in; the entries closed before the break are whole.
//
// No program-wide state.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "catalog/importformat.h"
#include "catalog/importrows.h"

namespace catalog {

inline constexpr int kMostXmlDepth = 64;
inline constexpr size_t kMostEntryBytes = size_t{4} << 20;

// The root element of an XML text's beginning: its name without a namespace prefix,
// and its "type" attribute; empty when the text shows none.
struct XmlRoot {
  std::string name;
  std::string type;
};
XmlRoot xmlRootOf(std::string_view head);

// The rows of a Tellico (zipped or not) or GCstar file. format: kTellico or kGcstar.
std::unique_ptr<MovieRows> collectionRows(ImportFormat format, const std::string& path, const ImportOptions& options);

}  // namespace catalog
