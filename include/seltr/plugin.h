/*
 * Seltra plug-in interface.
 *
 * A plug-in is a shared object ("*.so") in one of the program's "plugins"
 * folders: the one in the user's program folder, and the installed one
 * (<prefix>/lib/seltr/plugins). It is loaded once at start-up and stays
 * loaded for the whole run; it is unloaded when the program exits, without
 * any further call. A module, or a folder it is in, that is writable by
 * group or others or owned by someone other than the user or root is not
 * loaded (a symbolic link is followed, and what it leads to is checked).
 *
 * A plug-in exports two functions with C linkage:
 *
 *   uint32_t PlugInVersion(void);
 *       The interface version it was built against. Write
 *       SELTR_PLUGIN_DEFINE_VERSION() once in one source file. A module of
 *       another major version is refused before PlugInit is called.
 *
 *   int32_t PlugInit(PlugInRecord* record);
 *       Fills in the plug-in's part of its record. Nonzero keeps the
 *       plug-in loaded, 0 unloads it at once.
 *
 * Every call into a plug-in is made on the program's GUI thread, and the
 * program waits for it to return: a callback that blocks freezes the
 * program.
 *
 * Texts are Shift-JIS (code page 932), NUL-terminated. The strings the
 * program passes are read-only copies that are valid only during the call;
 * keep a copy of what you need afterwards.
 */
#ifndef SELTR_PLUGIN_H
#define SELTR_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new major version changes the layout of something below; a new minor
 * version only adds at the end of a record. */
#define SELTR_PLUGIN_VERSION_MAJOR 1
#define SELTR_PLUGIN_VERSION_MINOR 0
#define SELTR_PLUGIN_INTERFACE_VERSION \
    ((uint32_t)(((uint32_t)SELTR_PLUGIN_VERSION_MAJOR << 16) | SELTR_PLUGIN_VERSION_MINOR))
#define SELTR_PLUGIN_VERSION_MAJOR_OF(version) ((uint32_t)(version) >> 16)
#define SELTR_PLUGIN_VERSION_MINOR_OF(version) ((uint32_t)(version)&0xFFFFu)

#if defined(__GNUC__) || defined(__clang__)
#define SELTR_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define SELTR_PLUGIN_EXPORT
#endif

/* One line from the IRC server, taken apart: seven fields in this order. */
typedef struct PlugInIrcMsg {
    const char* prefix;   /* without its ":" (nick!user@host, or a server) */
    const char* nick;     /* prefix up to its first "!", all of it without one */
    const char* userHost; /* prefix after its first "!" */
    const char* host;     /* userHost after its first "@" (all of it without one) */
    const char* command;  /* as received, e.g. "PRIVMSG" */
    const char* params;   /* the middle parameters, spaces as received */
    const char* trailing; /* the last parameter after " :" */
} PlugInIrcMsg;

/* Called on the setup page's "&Property" button. */
typedef void (*PlugInPropertyFunction)(void);

/* Called for every private or channel message shown to the user, right
 * after it is shown (not for CTCP queries, not for ignored senders).
 * ownNick is the user's current nick; target is the channel, or the user's
 * own nick for a private message; text is the message. */
typedef void (*PlugInMessageCallback)(const char* ownNick, const PlugInIrcMsg* msg,
                                      const char* target, const char* text);

/* One per loaded plug-in, made by the program and handed to PlugInit. The
 * program keeps it at the same address until the plug-in is unloaded. */
typedef struct PlugInRecord {
    /* Set by the program: SELTR_PLUGIN_INTERFACE_VERSION of the program.
     * Leave it alone. */
    uint32_t type;
    /* Set by the plug-in: its display name for the setup page, a string
     * that stays valid while it is loaded. NULL (as made): no name. */
    const char* name;
    /* Set by the plug-in, or NULL. */
    PlugInPropertyFunction propertyFunction;
    /* Set by the plug-in, or NULL. */
    PlugInMessageCallback messageCallback;
    /* Set by the program: the module's full path, in the file system's
     * encoding (UTF-8 on Linux). */
    const char* path;
    /* Set by the program: the system handle of the loaded module (what
     * dlopen returned). */
    void* module;
} PlugInRecord;

typedef uint32_t (*PlugInVersionFunction)(void);
typedef int32_t (*PlugInitFunction)(PlugInRecord* record);

SELTR_PLUGIN_EXPORT uint32_t PlugInVersion(void);
SELTR_PLUGIN_EXPORT int32_t PlugInit(PlugInRecord* record);

#define SELTR_PLUGIN_DEFINE_VERSION()                  \
    SELTR_PLUGIN_EXPORT uint32_t PlugInVersion(void) { \
        return SELTR_PLUGIN_INTERFACE_VERSION;         \
    }

#ifdef __cplusplus
}
#endif

#endif /* SELTR_PLUGIN_H */
