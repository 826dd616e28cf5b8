// Element lookup by local name, so that parts read the same whether their producer writes the
// SpreadsheetML and DrawingML namespaces with a prefix ("x:c", "c:ser") or as the default namespace.
#pragma once

#include <cstring>
#include <string>

#include <pugixml.hpp>

// Names are a few bytes long and a sheet has one element per cell or value: the loops below cost
// less than library calls.
inline const char* XmlLocalName(const char* name) {
  for (const char* p = name; *p != '\0'; ++p)
    if (*p == ':') return p + 1;
  return name;
}

inline bool XmlIs(pugi::xml_node node, const char* local) {
  if (node.type() != pugi::node_element) return false;
  const char* name = XmlLocalName(node.name());
  while (*local != '\0' && *name == *local) {
    ++name;
    ++local;
  }
  return *name == *local;
}

inline pugi::xml_node XmlChild(pugi::xml_node node, const char* local) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (XmlIs(child, local)) return child;
  return {};
}

// Follows a path of local names, e.g. XmlPath(ser, {"tx", "strRef", "f"}).
inline pugi::xml_node XmlPath(pugi::xml_node node, std::initializer_list<const char*> locals) {
  for (const char* local : locals) {
    if (!node) break;
    node = XmlChild(node, local);
  }
  return node;
}

// An attribute by local name ("r:id" and "id" both answer "id" only when asked for "r:id" or "id").
inline pugi::xml_attribute XmlAttr(pugi::xml_node node, const char* local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (std::strcmp(XmlLocalName(a.name()), local) == 0) return a;
  return {};
}

// "val" attribute of a child element: <c:order val="0"/>.
inline const char* XmlVal(pugi::xml_node node, const char* local, const char* fallback = "") {
  pugi::xml_node child = XmlChild(node, local);
  if (!child) return fallback;
  pugi::xml_attribute a = XmlAttr(child, "val");
  return a ? a.value() : fallback;
}

// Boolean of CT_Boolean: an element without val is true; "1" and "true" are true.
inline bool XmlBoolVal(pugi::xml_node element, bool absent) {
  if (!element) return absent;
  pugi::xml_attribute a = XmlAttr(element, "val");
  if (!a) return true;
  return std::strcmp(a.value(), "1") == 0 || std::strcmp(a.value(), "true") == 0;
}

// Iterates the element children of `node` with local name `local`.
template <typename F>
void XmlForEach(pugi::xml_node node, const char* local, F&& f) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (XmlIs(child, local)) f(child);
}
