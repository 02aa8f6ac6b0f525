/*
 * Constant table that pairs the name of each internal contents action with a second identifier,
 * left empty for some.
 */
#include "coreui/ContentsActions.h"

// The length is cInternalContentsActionCount: more rows than that do not compile, fewer leave
// blank entries at the end.
const std::array<TInternalContentsAction, cInternalContentsActionCount> cInternalContentsActions{{
    {"actRunModule", "Qz_APPRUN"},
    {"actShowToolbar", ""},
    {"actShowAppHelp", "Qz_HELP"},
    {"actOrganizeTree", ""},
    {"actFullExpand", "Qz_TVFULLEXPAND"},
    {"actFullCollapse", "Qz_TVFULLCOLLAPSE"},
    {"actNodeExpand", "Qz_TVEXPAND"},
    {"actNodeCollapse", "Qz_TVCOLLAPSE"},
    {"actNodeDelete", "Qz_DELETE"},
    {"actNodeRename", "Qz_RENAME"},
    {"actNodeProps", "Qz_PROPERTIES"},
    {"actAddFolder", "Qz_NEWFOLDER"},
    {"actAddRootFolder", "Qz_NEWROOTFOLDER"},
    {"actAddFile", "Qz_ADDMODULE"},
    {"actSetStartPage", ""},
    {"actAddToFavFromContents", "Qz_FAVORITIES"},
}};
