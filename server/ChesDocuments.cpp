// The documents of a CHES export: each "nel" element's "dokumentace" names a
// downloaded file by its id; the file's name and Base64 content go into the
// element, and an element whose file is missing is removed.

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>
#include <vector>

#include "server/FileTransfer.h"
#include "server/RequestBuilders.h"

namespace ulvek {
namespace {

// A small tree of the document: elements with their attributes and
// children, and the text, comment and CDATA nodes between them.
struct TXmlNode {
  enum Kind { Element, Text, CData, Comment, Instruction, Dtd } kind = Element;
  QString name;  // qualified name; the target of an instruction
  QXmlStreamAttributes attributes;
  // Qt reports namespace declarations apart from the attributes, so they need a field of their
  // own.
  QXmlStreamNamespaceDeclarations namespaces;
  QString text;
  std::vector<std::unique_ptr<TXmlNode>> children;
};

// Builds the tree under root with a stack of open elements, whose top receives each new node. The
// raw pointers on the stack stay valid while the children vectors grow, because only the owning
// unique_ptrs move. After a parse error the result is false and root holds just the part read so
// far.
bool ReadTree(QXmlStreamReader& r, TXmlNode& root) {
  std::vector<TXmlNode*> stack{&root};
  while (!r.atEnd()) {
    r.readNext();
    auto add = [&](TXmlNode::Kind kind) {
      auto n = std::make_unique<TXmlNode>();
      n->kind = kind;
      TXmlNode* p = n.get();
      stack.back()->children.push_back(std::move(n));
      return p;
    };
    switch (r.tokenType()) {
      case QXmlStreamReader::StartElement: {
        TXmlNode* n = add(TXmlNode::Element);
        n->name = r.qualifiedName().toString();
        n->attributes = r.attributes();
        n->namespaces = r.namespaceDeclarations();
        stack.push_back(n);
        break;
      }
      case QXmlStreamReader::EndElement:
        // Root itself is never popped, so there is always a parent to add to.
        if (stack.size() > 1) stack.pop_back();
        break;
      case QXmlStreamReader::Characters:
        // CDATA sections are kept apart from plain text so that WriteTree can write them as CDATA
        // again.
        add(r.isCDATA() ? TXmlNode::CData : TXmlNode::Text)->text = r.text().toString();
        break;
      case QXmlStreamReader::Comment: add(TXmlNode::Comment)->text = r.text().toString(); break;
      case QXmlStreamReader::ProcessingInstruction: {
        TXmlNode* n = add(TXmlNode::Instruction);
        n->name = r.processingInstructionTarget().toString();
        n->text = r.processingInstructionData().toString();
        break;
      }
      case QXmlStreamReader::DTD: add(TXmlNode::Dtd)->text = r.text().toString(); break;
      default: break;
    }
  }
  return !r.hasError();
}

// Writes the children of node but not node itself: root is only a holder for the document element
// and what stands beside it.
void WriteTree(QXmlStreamWriter& w, const TXmlNode& node) {
  for (const auto& c : node.children) {
    switch (c->kind) {
      case TXmlNode::Element:
        w.writeStartElement(c->name);
        for (const auto& ns : c->namespaces) w.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
        w.writeAttributes(c->attributes);
        WriteTree(w, *c);
        w.writeEndElement();
        break;
      case TXmlNode::Text: w.writeCharacters(c->text); break;
      case TXmlNode::CData: w.writeCDATA(c->text); break;
      case TXmlNode::Comment: w.writeComment(c->text); break;
      case TXmlNode::Instruction: w.writeProcessingInstruction(c->name, c->text); break;
      case TXmlNode::Dtd: w.writeDTD(c->text); break;
    }
  }
}

// Names are compared without their prefix, so "a:nel" and "nel" both match.
QString LocalName(const QString& qualified) {
  const qsizetype colon = qualified.indexOf(':');
  return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Looks at direct children only and returns the first match; the pointer is valid as long as that
// child stays in the tree.
TXmlNode* Child(TXmlNode& node, const QString& name) {
  for (auto& c : node.children)
    if (c->kind == TXmlNode::Element && LocalName(c->name) == name) return c.get();
  return nullptr;
}

// The text may be split over several nodes, for example around a comment, so the pieces are joined
// before trimming. Text inside nested elements is not included.
QString InnerText(const TXmlNode& node) {
  QString t;
  for (const auto& c : node.children)
    if (c->kind == TXmlNode::Text || c->kind == TXmlNode::CData) t += c->text;
  return t.trimmed();
}

void SetText(TXmlNode& node, const QString& text) {
  // Everything inside the element goes, nested elements and comments too.
  node.children.clear();
  auto t = std::make_unique<TXmlNode>();
  t->kind = TXmlNode::Text;
  t->text = text;
  node.children.push_back(std::move(t));
}

// The prefix of a qualified name with its colon ("" without one).
QString PrefixOf(const QString& qualified) {
  const qsizetype colon = qualified.indexOf(':');
  return colon < 0 ? QString() : qualified.left(colon + 1);
}

// Fills or removes the "dokumentace" of every "nel"; true when one was filled.
bool EmbedIn(TXmlNode& node, const std::function<std::optional<TChesFile>(int64_t)>& fileOf) {
  bool changed = false;
  for (auto& c : node.children) {
    if (c->kind != TXmlNode::Element) continue;
    if (LocalName(c->name) == "nel") {
      // A different vector from the one the outer loop walks, so erasing from it does not disturb
      // that loop.
      auto& kids = c->children;
      for (size_t i = 0; i < kids.size(); ++i) {
        TXmlNode& doc = *kids[i];
        if (doc.kind != TXmlNode::Element || LocalName(doc.name) != "dokumentace") continue;
        // On input this element holds the file's id; further down the id is replaced by the file's
        // name.
        TXmlNode* nameNode = Child(doc, "soubornazev");
        bool ok = false;
        // A missing element, text that is no number and an id of zero or less all skip the lookup
        // and lead to removal below.
        const qlonglong id = nameNode ? InnerText(*nameNode).toLongLong(&ok) : 0;
        std::optional<TChesFile> file;
        if (ok && id > 0) file = fileOf(id);
        QByteArray bytes;
        // Kept apart from bytes so that an empty file counts as read and gets empty content
        // instead of being removed.
        bool read = false;
        if (file) {
          QFile f(file->LocalPath);
          if (f.open(QIODevice::ReadOnly)) {
            bytes = f.readAll();
            read = true;
          }
        }
        if (!read) {
          kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
          // Stays at the same index, where the next child now stands. At i = 0 the unsigned value
          // wraps round, and the loop step brings it back to 0. The reference doc is dangling
          // after the erase, so nothing may use it before the next turn.
          --i;
          continue;
        }
        // nameNode cannot be null here: read is true only after an id was parsed from it.
        SetText(*nameNode, file->FileName);
        TXmlNode* content = Child(doc, "souborobsah");
        if (!content) {
          auto n = std::make_unique<TXmlNode>();
          // The new element takes the prefix of its sibling: "a:soubornazev" leads to
          // "a:souborobsah". Its kind is Element by default.
          n->name = PrefixOf(nameNode->name) + "souborobsah";
          // The pointer is taken before the move and stays valid, because the node itself does not
          // move in memory.
          content = n.get();
          doc.children.push_back(std::move(n));
        }
        SetText(*content, QString::fromLatin1(bytes.toBase64()));
        changed = true;
      }
    }
    // The call stands first so that it runs even when changed is already true; the other way
    // round, the elements after the first filled one would be skipped.
    changed = EmbedIn(*c, fileOf) || changed;
  }
  return changed;
}

}  // namespace

// Reads the XML into a tree, edits the tree and writes it out again. The result tells whether a
// file was filled in, not whether out differs from xml: if elements were only removed, it is false
// and out still holds the rewritten text.
bool EmbedChesDocumentFiles(const RawUTF8& xml, const std::function<std::optional<TChesFile>(int64_t)>& fileOf,
                            RawUTF8& out) {
  // Set first, so that each early return hands back the input unchanged.
  out = xml;
  if (!fileOf) return false;
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  TXmlNode root;
  if (!ReadTree(reader, root)) return false;  // not a document: left as it is
  const bool changed = EmbedIn(root, fileOf);
  QByteArray written;
  QXmlStreamWriter writer(&written);
  // The reader's start-of-document token is not kept in the tree, so the declaration is written
  // anew here.
  writer.writeStartDocument();
  WriteTree(writer, root);
  writer.writeEndDocument();
  // the declaration names the encoding "utf-8" in plain double quotes
  QString text = QString::fromUtf8(written);
  text.replace(QStringLiteral("utf-8?\""), QStringLiteral("utf-8\""), Qt::CaseInsensitive);
  text.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"utf-8\""));
  out = text.toStdString();
  return changed;
}

// Connects the embedding to the download list. With no downloads at all the XML stays as it is,
// "dokumentace" elements included; with at least one, elements without a usable file are removed.
bool EmbedChesDocuments(const RawUTF8& xml, const TFileDownload* downloads, RawUTF8& out) {
  out = xml;
  if (!downloads || downloads->Count() == 0) return false;
  return EmbedChesDocumentFiles(
      xml,
      [downloads](int64_t id) -> std::optional<TChesFile> {
        const TDownloadFileRecord r = downloads->GetFile(id);
        // An unfinished download counts as missing, so its element is removed and no partial file
        // is embedded.
        if (!r.Done || r.LocalPath.isEmpty()) return std::nullopt;
        return TChesFile{r.FileName, r.LocalPath};
      },
      out);
}

}  // namespace ulvek
