// The module's two exports, for programs that link the shell into themselves (qvshell_static)
// and reach it as a host does, through these and the interfaces they hand out.
#ifndef TESTS_MODULE_EXPORTS_H
#define TESTS_MODULE_EXPORTS_H

#include "shell/qv_interfaces.h"
#include "support/host_drive.h"

extern "C" const char* moduleIdentify(int index);
extern "C" QvFileAnalyzer* newQvFileAnalyzer();

inline const drive::Module& linkedModule()
{
    static const drive::Module module{moduleIdentify, newQvFileAnalyzer};
    return module;
}

#endif
