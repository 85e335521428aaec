#pragma once

#include <QString>
#include <span>

namespace rw {

struct CatalogEntry
{
    const char *id;          // N_... (also the language-file key without "_Caption")
    const char *defaultText; // UTF-8
    const char *group;       // "grp3", "grp2" or "" for entries outside a group
};

// Every text the console builds at run time for the user comes from here.
class MessageCatalog
{
public:
    virtual ~MessageCatalog() = default;

    static std::span<const CatalogEntry> entries();
    static const CatalogEntry *find(const char *id);
    static QString defaultText(const char *id);

    // The text of an entry in the current language; the default text until a
    // language file is in force.
    virtual QString GetMsgText(const char *id) const;
};

} // namespace rw
