/* A plug-in for the tests: it writes every call it gets, one line each, to
 * the file named by SELTR_SAMPLE_PLUGIN_LOG, tagged with its own file name
 * so that the order across several copies shows.
 *
 * Built in three forms: the plain one; SAMPLE_OTHER_MAJOR, which claims
 * the next major interface version; SAMPLE_NO_INIT, which lacks PlugInit.
 * A copy whose file name is in SELTR_SAMPLE_PLUGIN_DECLINE declines; one
 * whose file name is in SELTR_SAMPLE_PLUGIN_SCRIBBLE writes over the texts
 * it is handed. */
#include <seltr/plugin.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char g_tag[256] = "?";

static void Log(const char* format, const char* a, const char* b) {
    const char* file = getenv("SELTR_SAMPLE_PLUGIN_LOG");
    if (!file) return;
    FILE* out = fopen(file, "a");
    if (!out) return;
    fprintf(out, "%s ", g_tag);
    fprintf(out, format, a, b);
    fputc('\n', out);
    fclose(out);
}

#ifndef SAMPLE_NO_INIT
static char g_name[300];

static int Listed(const char* variable) {
    const char* names = getenv(variable);
    return names && strstr(names, g_tag) != NULL;
}

static void Scribble(const char* text) {
    /* What a careless plug-in might do: the program hands copies. */
    char* writable = (char*)text;
    size_t i;
    for (i = 0; writable[i] != '\0'; ++i) writable[i] = '#';
}

static void OnProperty(void) {
    Log("property%s%s", "", "");
}

static void OnMessage(const char* ownNick, const PlugInIrcMsg* msg, const char* target,
                      const char* text) {
    char fields[4096];
    snprintf(fields, sizeof fields, "%s|%s|%s|%s|%s|%s|%s", msg->prefix, msg->nick, msg->userHost,
             msg->host, msg->command, msg->params, msg->trailing);
    Log("msg %s|%s", ownNick, fields);
    Log("to %s|%s", target, text);
    if (Listed("SELTR_SAMPLE_PLUGIN_SCRIBBLE")) {
        Scribble(ownNick);
        Scribble(msg->prefix);
        Scribble(msg->nick);
        Scribble(msg->trailing);
        Scribble(target);
        Scribble(text);
    }
}

#endif

#ifdef SAMPLE_OTHER_MAJOR
SELTR_PLUGIN_EXPORT uint32_t PlugInVersion(void) {
    return ((uint32_t)(SELTR_PLUGIN_VERSION_MAJOR + 1) << 16);
}
#else
SELTR_PLUGIN_DEFINE_VERSION()
#endif

#ifndef SAMPLE_NO_INIT
SELTR_PLUGIN_EXPORT int32_t PlugInit(PlugInRecord* record) {
    const char* slash = strrchr(record->path, '/');
    snprintf(g_tag, sizeof g_tag, "%s", slash ? slash + 1 : record->path);
    snprintf(g_name, sizeof g_name, "Sample %s", g_tag);
    Log("init %s %s", record->type == SELTR_PLUGIN_INTERFACE_VERSION ? "type-ok" : "type-bad",
        record->module != NULL && record->name == NULL ? "record-ok" : "record-bad");
    if (Listed("SELTR_SAMPLE_PLUGIN_DECLINE")) return 0;
    record->name = g_name;
    record->propertyFunction = OnProperty;
    record->messageCallback = OnMessage;
    return 1;
}
#endif

/* No call comes at unload; this shows that it happened, and when. */
__attribute__((destructor)) static void OnUnload(void) {
    if (strcmp(g_tag, "?") != 0) Log("unload%s%s", "", "");
}
