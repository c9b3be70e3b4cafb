/*
 * Builds the effect's face to the host from the constant tables: the constructor picks the echo
 * loop for the given path, then sets the identity, the parameters and the factory programs.
 */
#include "tovi_kelst.h"

#include <iterator>
#include <string>
#include <vector>

#include "identity.h"
#include "program_table.h"

namespace tovi {

namespace {

kzu::Parameter describe(const ParameterRow& row) {
    // A stepped row passes on only its labels and default index, here 4 for "1/8D"; its unit,
    // range and decimals go unread.
    if (row.stepped) {
        std::vector<std::string> labels;
        for (const Rhythm& rhythm : kRhythms) labels.emplace_back(rhythm.label);
        return kzu::choiceParameter(row.id, row.name, labels,
                                    static_cast<int32_t>(row.defaultValue));
    }
    kzu::Parameter p;
    p.id = row.id;
    p.name = row.name;
    p.unit = row.unit;
    p.minimum = row.minimum;
    p.maximum = row.maximum;
    p.defaultValue = row.defaultValue;
    p.decimals = row.decimals;
    return p;
}

}  // namespace

ToviKelst::ToviKelst(EchoPath path) : echoLoop(chooseEchoLoop(path)) {
    name = kEffectName;
    vendor = kVendorName;
    uniqueId = kUniqueId;
    version = kEffectVersion;
    writesEveryOutput = true;  // the echo writes both channels in full

    // Table order matters: a parameter's position is its ParameterIndex, and the programs list
    // their values in that same order.
    for (const ParameterRow& row : kParameters) addParameter(describe(row));

    if (parameterCount() != kParameterCount) kzu::warn("ToviKelst: parameter count mismatch");

    for (const ProgramRow& program : kPrograms) {
        // Seven plain values, not normalised ones: Volume in dB, Time as a label index.
        std::vector<float> plainValues(std::begin(program.plainValues),
                                       std::end(program.plainValues));
        addPreset(program.name, plainValues);
    }
}

}  // namespace tovi
