#pragma once
// A scenario with one step of each kind, and scenario records written field by field from the
// documented layout of a given stream version.

#include "support/MDSampleNodes.h"

#include <catalog/QzActTree.h>

#include <QByteArray>

struct ScenarioSample {
    TQzExecActionsNode* scenario = nullptr;
    TQzActionsGroupNode* group = nullptr; // holds a comment, a console command and a message
    TQzConsoleActionNode* command = nullptr;
    TQzActMessageNode* message = nullptr;
    TQzRunConsoleAppNode* run = nullptr; // opens the sample's table
    TQzRunScriptNode* script = nullptr;
    TQzAskQuestionNode* question = nullptr;
};

// Adds the scenario to the sample's folder.
ScenarioSample FillScenarioSample(TCustomQzContents& contents, const MDSample& sample);

// A scenario record of that version holding `tree` (the action tree's own stream).
QByteArray LegacyScenarioRecord(quint32 version, bool choose, const QByteArray& tree);
