// Tellico and GCstar collections read as XML streams (expat).
#include "catalog/xmlcollection.h"

#include <expat.h>

#include <deque>
#include <optional>
#include <vector>

#include "catalog/zipentry.h"

namespace catalog {

namespace {

// Reads a Tellico or GCstar collection through an expat push parser, 64 KiB (64 << 10 bytes) at a
// time, and turns each closed entry into a SourceRow. CollectionRows::start opens the plain file
// or the zip member and registers the static callbacks with the object as user data. It then pumps
// blocks until the root element is seen and checks that element's name. next() pumps until ready_
// holds a row. The callbacks build an XmlNode tree for the entry being read, and when the entry
// closes, mapTellico or mapGcstar fills its row. Entity declarations, undeclared entity
// references, deep nesting and oversized entries stop the parser through refuse().
constexpr size_t kReadBlock = 64 << 10;
constexpr std::string_view kTellicoVideo = "3";
constexpr std::string_view kGcstarFilms = "GCfilms";

// Keeps what follows the last colon, so "dc:title" gives "title" and "title" stays as it is; it is
// used for element and attribute names alike.
std::string_view localName(const XML_Char* name) {
  const std::string_view n(name);
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// An element of an entry with what it holds.
struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlNode> children;
  // The parser's line at the element's start tag; the entry's own line becomes the row's line.
  int64_t line = 0;

  // The first child with that exact name, or null; a later child of the same name is never reached
  // by child() or field().
  const XmlNode* child(std::string_view n) const {
    for (const XmlNode& c : children)
      if (c.name == n) return &c;
    return nullptr;
  }
  std::optional<std::string_view> attribute(std::string_view n) const {
    for (const auto& [k, v] : attributes)
      if (k == n) return std::string_view(v);
    return std::nullopt;
  }
  // A field: the child element's text, or else the attribute of that name.
  std::string field(std::string_view n) const {
    // Child text wins over an attribute of the same name, and both are trimmed; when neither
    // exists the result is empty, so a missing field and a blank one look the same to the mappers.
    if (const XmlNode* c = child(n)) return std::string(mapping::trimmed(c->text));
    if (const auto a = attribute(n)) return std::string(mapping::trimmed(*a));
    return {};
  }
  // Every element of that name below this one, in document order.
  void collect(std::string_view n, std::vector<const XmlNode*>& out) const {
    // Depth-first in pre-order: a match is pushed before its own descendants are searched, so
    // nested elements of the same name are found as well.
    for (const XmlNode& c : children) {
      if (c.name == n) out.push_back(&c);
      c.collect(n, out);
    }
  }
  // Blank or whitespace-only texts are dropped, so an empty <director/> adds nothing to the list.
  std::vector<std::string> texts(std::string_view n) const {
    std::vector<const XmlNode*> nodes;
    collect(n, nodes);
    std::vector<std::string> out;
    for (const XmlNode* node : nodes) {
      const std::string_view t = mapping::trimmed(node->text);
      if (!t.empty()) out.emplace_back(t);
    }
    return out;
  }
};

// The first column of each row of a table (<casts><cast><column>A</column>...,
// <actors><line><col>A</col>...); a row without columns gives its own text.
std::vector<std::string> firstColumns(const XmlNode& table, std::string_view rowName, std::string_view columnName) {
  // Rows are collected at any depth below the table. A row whose first column exists but is blank
  // gives nothing; only a row with no such column falls back to its own text.
  std::vector<const XmlNode*> rows;
  table.collect(rowName, rows);
  std::vector<std::string> out;
  for (const XmlNode* row : rows) {
    const XmlNode* first = row->child(columnName);
    const std::string_view t = mapping::trimmed(first != nullptr ? first->text : row->text);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

// What a Tellico collection of another type holds.
std::string tellicoKind(std::string_view type) {
  // Called only for types other than "3". A collection without a type attribute reaches the last
  // line with an empty type.
  if (type == "2") return "an entry of a book collection";
  if (type == "4") return "an entry of a music collection";
  if (type == "5") return "an entry of a bibliography";
  if (type == "6") return "an entry of a comic book collection";
  if (type == "11") return "an entry of a video game collection";
  if (type == "13") return "an entry of a board game collection";
  return "an entry of a collection of type " + std::string(type) + ", not of videos";
}

std::string gcstarKind(std::string_view type) {
  if (type == "GCbooks") return "an item of a book collection";
  if (type == "GCgames") return "an item of a video game collection";
  if (type == "GCboardgames") return "an item of a board game collection";
  if (type == "GCmusics") return "an item of a music collection";
  if (type == "GCTVseries") return "an item of a TV series collection";
  if (type == "GCTVepisodes") return "an item of a TV episode collection";
  return "an item of a collection of type " + std::string(type) + ", not of films";
}

// Year and running time pass the parsed number and the raw text, with a description, to putNumber.
void mapTellico(const XmlNode& entry, const ImportOptions& options, SourceRow& row) {
  row.set(MovieField::Title, entry.field("title"));
  const std::string year = entry.field("year");
  mapping::putNumber(row, MovieField::Year, mapping::yearIn(year), year, "a year");
  const std::string time = entry.field("running-time");
  mapping::putNumber(row, MovieField::Time, mapping::minutesIn(time), time, "a running time");
  mapping::putDirector(row, entry.texts("director"));
  std::vector<std::string> cast;
  // A <casts> table takes precedence; only without one is a single <cast> element's text split
  // with listItems.
  if (const XmlNode* casts = entry.child("casts")) {
    cast = firstColumns(*casts, "cast", "column");
  } else if (const XmlNode* single = entry.child("cast")) {
    cast = mapping::listItems(single->text);
  }
  mapping::putCast(row, cast);
  mapping::putCategory(row, entry.texts("genre"), options.categories);
  const std::string certification = entry.field("certification");
  // An empty certification is silent; a non-empty one that ratingFor does not map leaves Rating
  // unset and adds a note on the entry's line.
  if (!certification.empty()) {
    const std::string rating = mapping::ratingFor(certification);
    if (!rating.empty()) {
      row.set(MovieField::Rating, rating);
    } else {
      row.notes.push_back({row.line, "RATING", "\"" + certification + "\" is not an audience rating of the list, left blank"});
    }
  }
  const std::string rating = entry.field("rating");
  if (!rating.empty()) {
    // Tellico ratings go to starsFor on a scale of 5, against 10 for GCstar. A rating that gives
    // no stars is dropped without a note.
    const std::string stars = mapping::starsFor(rating, 5);
    if (!stars.empty()) row.set(MovieField::Critics, stars);
  }
  const std::vector<std::string> studios = entry.texts("studio");
  // Only the first studio, in document order, goes into Pub.
  if (!studios.empty()) row.set(MovieField::Pub, studios.front());
  // Upper-cased before comparing, so "Colour" and "black and white" match as well; any other value
  // leaves Color unset.
  const std::string color = mapping::upperAscii(entry.field("color"));
  if (color == "COLOR" || color == "COLOUR") row.set(MovieField::Color, "C");
  if (color == "BLACK & WHITE" || color == "BLACK AND WHITE") row.set(MovieField::Color, "BW");
  mapping::addToMemo(row, entry.field("plot"));
  mapping::addToMemo(row, entry.field("comments"));
  mapping::putIdentifier(row, "IMDb", mapping::imdbIdIn(entry.field("imdb")));
}

// GCstar keeps the year in "date" and the IMDb link in "webPage"; the director is one text split
// with listItems.
void mapGcstar(const XmlNode& item, const ImportOptions& options, SourceRow& row) {
  row.set(MovieField::Title, item.field("title"));
  const std::string date = item.field("date");
  mapping::putNumber(row, MovieField::Year, mapping::yearIn(date), date, "a year");
  const std::string time = item.field("time");
  mapping::putNumber(row, MovieField::Time, mapping::minutesIn(time), time, "a running time");
  mapping::putDirector(row, mapping::listItems(item.field("director")));
  // A table of lines, or a list in one text.
  const auto listOf = [&item](std::string_view name) {
    // A table element with children is read as <line><col> rows. An absent or childless one falls
    // back to field(), which may also find an item attribute of that name.
    if (const XmlNode* table = item.child(name); table != nullptr && !table->children.empty()) {
      return firstColumns(*table, "line", "col");
    }
    return mapping::listItems(item.field(name));
  };
  mapping::putCast(row, listOf("actors"));
  mapping::putCategory(row, listOf("genre"), options.categories);
  // The collector's own rating, or else the press's; 0 is "not rated".
  for (const std::string_view name : {std::string_view("rating"), std::string_view("ratingpress")}) {
    const std::string stars = mapping::starsFor(item.field(name), 10);
    if (!stars.empty()) {
      row.set(MovieField::Critics, stars);
      break;
    }
  }
  mapping::addToMemo(row, item.field("synopsis"));
  mapping::addToMemo(row, item.field("comment"));
  mapping::putIdentifier(row, "IMDb", mapping::imdbIdIn(item.field("webPage")));
}

// Rows are pulled lazily: parsing advances only inside pump(), which is called from start() and
// next(). One 64 KiB block may close several entries, and their rows wait in ready_ until next()
// hands them out.
class CollectionRows final : public MovieRows {
 public:
  CollectionRows(ImportFormat format, std::string path, const ImportOptions& options)
      : format_(format), path_(std::move(path)), options_(options) {}
  ~CollectionRows() override {
    // The parser is created only in start(), so an object that was never started has none to free.
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  // Not copyable: the parser holds this object's address as its user data.
  CollectionRows(const CollectionRows&) = delete;
  CollectionRows& operator=(const CollectionRows&) = delete;

  bool start(std::vector<ImportProblem>& /*notes*/) override {
    if (!openStream()) return false;
    parser_ = XML_ParserCreate(nullptr);
    // A null encoding lets expat use the document's own declaration; a failed creation is reported
    // as bad_alloc.
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &CollectionRows::onStart, &CollectionRows::onEnd);
    XML_SetCharacterDataHandler(parser_, &CollectionRows::onText);
    XML_SetEntityDeclHandler(parser_, &CollectionRows::onEntityDeclaration);
    XML_SetSkippedEntityHandler(parser_, &CollectionRows::onSkippedEntity);
    // No parameter entities, no external DTD subset: nothing outside the file is read.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    // Pumps until the first start tag; a long prolog can take several blocks.
    while (!rootSeen_ && pump()) {
    }
    // A stop before the root is a read error, malformed XML or a refusal. Only a file problem that
    // is not a refusal gets the "not <format>:" prefix; read errors and refusals keep their own
    // messages.
    if (stopped() && !rootSeen_) {
      // Not XML at all, or not from its first element on.
      if (stop_.fileProblem && !refused_) {
        stop_.problem.reason = "not " + std::string(formatTitle(format_)) + ": " + stop_.problem.reason;
      }
      return false;
    }
    // The input ended with no start tag and no recorded stop.
    if (!rootSeen_) return fileProblem(0, 0, "not " + std::string(formatTitle(format_)) + ": no XML element in the file");
    const bool tellico = format_ == ImportFormat::kTellico;
    // Namespace prefixes were already removed by localName, so <tc:tellico> passes as well.
    if (rootName_ != (tellico ? "tellico" : "collection")) {
      return fileProblem(rootLine_, rootColumn_,
                         std::string("not ") + std::string(formatTitle(format_)) + ": its root element is <" + rootName_ +
                             ">, not <" + (tellico ? "tellico" : "collection") + ">");
    }
    // A break found already is said once the entries before it are read.
    return true;
  }

  // Rows come out in document order. Once pump reports the end or a stop, the rows already queued
  // are still handed out before false is returned.
  bool next(SourceRow& row) override {
    while (ready_.empty() && pump()) {
    }
    if (ready_.empty()) return false;
    row = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }

  const RowsStop& stop() const override { return stop_; }
  int64_t bytesRead() const override { return bytesRead_; }
  int64_t size() const override { return size_; }

 private:
  // Each callback checks this first, so nothing more is built after a stop.
  bool stopped() const { return stop_.readError != 0 || stop_.fileProblem; }

  // Always returns false, so callers can return its result. rowsBeforeAreWhole is true once any
  // entry has finished; for example, a break after two closed entries marks those two rows as
  // whole.
  bool fileProblem(int64_t line, int column, std::string reason) {
    stop_.fileProblem = true;
    stop_.problem = {line, "", std::move(reason), 0, column};
    stop_.rowsBeforeAreWhole = entriesDone_ > 0;
    return false;
  }

  // Only Tellico files are sniffed. A file whose first two bytes are "PK" is opened as a zip
  // archive and its tellico.xml member, or else a top-level .xml member, is streamed. Any other
  // file is opened again as a plain RowFile in file_, separate from the probe.
  bool openStream() {
    if (format_ == ImportFormat::kTellico) {
      RowFile probe(path_);
      if (probe.error != 0) {
        stop_.readError = probe.error;
        return false;
      }
      char magic[2] = {};
      const int64_t n = probe.read(magic, 2);
      if (n < 0) {
        stop_.readError = probe.error;
        return false;
      }
      if (n == 2 && magic[0] == 'P' && magic[1] == 'K') {
        zip_ = std::make_unique<ZipMember>();
        const int r = zip_->open(path_, {"tellico.xml"}, ".xml");
        if (r > 0) {
          stop_.readError = r;
          return false;
        }
        if (r < 0) return fileProblem(0, 0, zip_->problem());
        member_ = zip_->name();
        // size_ is the member's declared uncompressed size, so bytesRead_ is measured in
        // uncompressed bytes.
        size_ = zip_->size();
        return true;
      }
    }
    file_ = std::make_unique<RowFile>(path_);
    if (file_->error != 0) {
      stop_.readError = file_->error;
      return false;
    }
    size_ = file_->size;
    return true;
  }

  // Feeds the parser the next block; false at the end of the file or when it stopped.
  bool pump() {
    // ended_ keeps the final call to XML_Parse from being made twice.
    if (ended_ || stopped()) return false;
    // After a successful openStream exactly one of zip_ and file_ is set.
    const int64_t n = zip_ ? zip_->read(block_, sizeof block_) : file_->read(block_, sizeof block_);
    if (n < 0) {
      if (zip_) {
        fileProblem(0, 0, zip_->problem());
      } else {
        stop_.readError = file_->error;
      }
      // A failed read clears rowsBeforeAreWhole even when entries had finished, overriding what
      // fileProblem set.
      stop_.rowsBeforeAreWhole = false;
      return false;
    }
    bytesRead_ += n;
    // A read of 0 bytes means the end: expat gets one more call with an empty buffer and the final
    // flag, so it can still report an element left open.
    const bool last = n == 0;
    if (XML_Parse(parser_, block_, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
      // After refuse() stops the parser, XML_Parse also returns an error; the refusal's message is
      // kept and not replaced by expat's.
      if (!stopped()) {
        const auto line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser_));
        // expat counts columns from 0; adding 1 gives a 1-based column to go with the line.
        const auto column = static_cast<int>(XML_GetCurrentColumnNumber(parser_)) + 1;
        fileProblem(line, column, "malformed XML: " + std::string(XML_ErrorString(XML_GetErrorCode(parser_))) + where());
      }
      return false;
    }
    if (last) ended_ = true;
    // True while more blocks remain; the final block returns false with ended_ set.
    return !last;
  }

  // " (in <title>)", " (in <title> of tellico.xml)" for the message of a break.
  std::string where() const {
    // Names the innermost open element. A break inside <title> of a zipped file gives " (in
    // <title> of tellico.xml)"; a break before any element of a plain file gives "".
    std::string w;
    if (!open_.empty()) w = "in <" + open_.back() + ">";
    if (!member_.empty()) w += (w.empty() ? "in " : " of ") + member_;
    return w.empty() ? std::string() : " (" + w + ")";
  }

  // Only the first stop is recorded. Passing XML_FALSE aborts rather than suspends, so the running
  // XML_Parse returns an error; refused_ marks the stop as this reader's own.
  void refuse(std::string reason) {
    if (stopped()) return;
    const auto line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser_));
    const auto column = static_cast<int>(XML_GetCurrentColumnNumber(parser_)) + 1;
    fileProblem(line, column, std::move(reason) + where());
    refused_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  // Counts names, attribute names and values, and character data of the current entry; started()
  // resets the count when an entry begins. The message shows the limit in MiB: 4 << 20 shifted
  // right by 20 gives "4".
  void countEntryBytes(size_t n) {
    entryBytes_ += n;
    if (entryBytes_ > kMostEntryBytes) {
      refuse("an entry holds more than " + std::to_string(kMostEntryBytes >> 20) + " MiB of text: refused");
    }
  }

  // Static callbacks because expat takes plain function pointers; each one casts the user data set
  // in start() back to this object.
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<CollectionRows*>(self)->started(name, attributes);
  }
  static void XMLCALL onEnd(void* self, const XML_Char* /*name*/) { static_cast<CollectionRows*>(self)->ended(); }
  static void XMLCALL onText(void* self, const XML_Char* text, int length) {
    static_cast<CollectionRows*>(self)->text(text, length);
  }
  // Any entity declaration refuses the file at the declaration itself, before a reference could
  // expand it.
  static void XMLCALL onEntityDeclaration(void* self, const XML_Char* name, int /*parameter*/,
                                          const XML_Char* /*value*/, int /*length*/, const XML_Char* /*base*/,
                                          const XML_Char* /*systemId*/, const XML_Char* /*publicId*/,
                                          const XML_Char* /*notation*/) {
    static_cast<CollectionRows*>(self)->refuse("the file declares the entity \"" + std::string(name) +
                                               "\": entities are never expanded, the file is refused");
  }
  // expat calls this for an entity reference it does not expand; the file is refused instead of
  // the reference being dropped.
  static void XMLCALL onSkippedEntity(void* self, const XML_Char* name, int /*parameter*/) {
    static_cast<CollectionRows*>(self)->refuse("a reference to the entity \"" + std::string(name) +
                                               "\", which the file does not declare");
  }

  // The depth check runs before anything is recorded. With 64 elements already open, the next
  // start tag is refused and never pushed on open_.
  void started(const XML_Char* rawName, const XML_Char** attributes) {
    if (stopped()) return;
    const std::string name(localName(rawName));
    if (static_cast<int>(open_.size()) >= kMostXmlDepth) {
      refuse("elements nested more than " + std::to_string(kMostXmlDepth) + " deep: refused");
      return;
    }
    // The parent is read before this element is pushed.
    const std::string parent = open_.empty() ? std::string() : open_.back();
    if (!rootSeen_) {
      rootSeen_ = true;
      rootName_ = name;
      rootLine_ = static_cast<int64_t>(XML_GetCurrentLineNumber(parser_));
      rootColumn_ = static_cast<int>(XML_GetCurrentColumnNumber(parser_)) + 1;
    }
    const bool tellico = format_ == ImportFormat::kTellico;
    // Inside an entry, every element becomes a child of the innermost open node. An <entry>
    // (Tellico) or <item> (GCstar) directly under <collection> starts a new entry. A <collection>
    // outside an entry records its type. Any other element is only tracked in open_.
    if (!entryPath_.empty()) {
      // Only the innermost node's children grow, and its earlier children are already closed and
      // off entryPath_, so the pointers on the path stay valid.
      XmlNode& node = entryPath_.back()->children.emplace_back();
      entryPath_.push_back(&node);
      fill(node, name, attributes);
    } else if (name == (tellico ? "entry" : "item") && parent == "collection") {
      entry_ = XmlNode{};
      entryBytes_ = 0;
      entryPath_.push_back(&entry_);
      fill(entry_, name, attributes);
    } else if (name == "collection") {
      // The type is cleared first, so a collection without a type attribute gives "", which then
      // marks its entries as not films. expat's attribute array alternates names and values and
      // ends with a null name, hence the step of 2.
      collectionType_.clear();
      for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
        if (localName(a[0]) == "type") collectionType_ = a[1];
    }
    open_.push_back(name);
  }

  // The tag's name, attribute names and values count toward the entry's limit, so an entry can be
  // refused on its opening tag alone.
  void fill(XmlNode& node, const std::string& name, const XML_Char** attributes) {
    node.name = name;
    node.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser_));
    size_t bytes = name.size();
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
      node.attributes.emplace_back(std::string(localName(a[0])), a[1]);
      bytes += node.attributes.back().first.size() + node.attributes.back().second.size();
    }
    countEntryBytes(bytes);
  }

  // The end name is not compared with open_, because expat calls this only for a tag that matches
  // the open element.
  void ended() {
    if (stopped()) return;
    if (!open_.empty()) open_.pop_back();
    if (entryPath_.empty()) return;
    entryPath_.pop_back();
    // entryPath_ becomes empty only when the entry's own element closes; closing a nested element
    // returns here.
    if (!entryPath_.empty()) return;
    // An entry is whole.
    ++entriesDone_;
    SourceRow& row = ready_.emplace_back();
    row.line = entry_.line;
    const bool tellico = format_ == ImportFormat::kTellico;
    // A row is still produced for a collection that is not of videos; notFilm carries the
    // description from tellicoKind or gcstarKind.
    if (tellico && collectionType_ != kTellicoVideo) {
      row.notFilm = tellicoKind(collectionType_);
    } else if (!tellico && collectionType_ != kGcstarFilms) {
      row.notFilm = gcstarKind(collectionType_);
    }
    if (tellico) {
      mapTellico(entry_, options_, row);
    } else {
      mapGcstar(entry_, options_, row);
    }
    // Resetting entry_ releases the finished tree before the next entry is read.
    entry_ = XmlNode{};
  }

  void text(const XML_Char* text, int length) {
    // Text outside an entry, such as whitespace between entries, is neither kept nor counted.
    // expat may deliver one text in several pieces, hence the append.
    if (stopped() || entryPath_.empty()) return;
    entryPath_.back()->text.append(text, static_cast<size_t>(length));
    countEntryBytes(static_cast<size_t>(length));
  }

  ImportFormat format_;
  std::string path_;
  const ImportOptions& options_;
  std::unique_ptr<RowFile> file_;
  std::unique_ptr<ZipMember> zip_;
  std::string member_;  // the zip member read, "" for a plain file
  XML_Parser parser_ = nullptr;
  char block_[kReadBlock];
  bool ended_ = false;
  bool refused_ = false;  // stopped by a rule of this reader (an entity, a limit), not by the XML's
  RowsStop stop_;
  int64_t bytesRead_ = 0;
  int64_t size_ = 0;

  bool rootSeen_ = false;
  std::string rootName_;
  int64_t rootLine_ = 0;
  int rootColumn_ = 0;
  std::string collectionType_;
  std::vector<std::string> open_;  // the names of the open elements
  XmlNode entry_;
  std::vector<XmlNode*> entryPath_;  // the open elements of the entry being read
  size_t entryBytes_ = 0;
  int64_t entriesDone_ = 0;
  std::deque<SourceRow> ready_;
};

}  // namespace

// Parses at most the first 1 MiB of head without the final flag, so a cut-off beginning is not an
// error. The start handler stops the parser at the first element. Parse errors are ignored, and
// whatever the handlers recorded is returned.
XmlRoot xmlRootOf(std::string_view head) {
  struct Found {
    XmlRoot root;
    XML_Parser parser;
  } found{{}, XML_ParserCreate(nullptr)};
  // Without a parser the result is an empty XmlRoot.
  if (found.parser == nullptr) return {};
  XML_SetUserData(found.parser, &found);
  XML_SetStartElementHandler(found.parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* f = static_cast<Found*>(data);
    f->root.name = std::string(localName(name));
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
      if (localName(a[0]) == "type") f->root.type = a[1];
    XML_StopParser(f->parser, XML_FALSE);
  });
  // A document type names the root too (a file that declares entities is stopped at
  // the first declaration, before any of them could be used).
  XML_SetStartDoctypeDeclHandler(found.parser, [](void* data, const XML_Char* name, const XML_Char*, const XML_Char*,
                                                  int) { static_cast<Found*>(data)->root.name = std::string(localName(name)); });
  // Stopping at an entity declaration keeps the DOCTYPE's name but never reaches the root element,
  // so type stays empty.
  XML_SetEntityDeclHandler(found.parser, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                            const XML_Char*, const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<Found*>(data)->parser, XML_FALSE);
  });
  XML_SetParamEntityParsing(found.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  (void)XML_Parse(found.parser, head.data(), static_cast<int>(std::min<size_t>(head.size(), 1 << 20)), XML_FALSE);
  // found.root holds its own copies of the names, so it outlives the parser.
  XML_ParserFree(found.parser);
  return found.root;
}

// Nothing is opened here; the file is opened and its root checked in start(). The object keeps a
// reference to options, which must outlive it.
std::unique_ptr<MovieRows> collectionRows(ImportFormat format, const std::string& path, const ImportOptions& options) {
  return std::make_unique<CollectionRows>(format, path, options);
}

}  // namespace catalog
