// The core's card computation behind the builder's card seam.
#include "app/dbbuild/cifcrystalinfo.hpp"

#ifdef VELMO_HAVE_CIFCARD
#include "core/calc/cifcard.hpp"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

template <class T, std::size_t N>
void copyArray(T (&to)[N], const auto& from) {
    std::memcpy(to, from, std::min(sizeof to, sizeof from));
}

int coreCard(const QString& path, bool inorganicOnly, CifCrystalInfo& info) {
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    const QByteArray bytes = QFile::encodeName(path);
    const int status = cifcard::cif_to_card(bytes.constData(), inorganicOnly ? 1 : 0, rec.get());
    if (status != 0) return status;
    info.atomCount = rec->atomCount;
    info.z = rec->z;
    info.reflectionCount = rec->reflectionCount;
    info.lineCount = rec->lineCount;
    copyArray(info.cell, rec->cell);
    copyArray(info.cellFree, rec->cellFree);
    info.volume = rec->volume;
    info.density = rec->density;
    info.mu = rec->mu;
    info.rir = rec->rir;
    info.wavelength = rec->wavelength;
    copyArray(info.formula, rec->formula);
    copyArray(info.compoundClass, rec->compoundClass);
    copyArray(info.spaceGroup, rec->spaceGroup);
    copyArray(info.crystalSystem, rec->crystalSystem);
    copyArray(info.h, rec->h);
    copyArray(info.k, rec->k);
    copyArray(info.l, rec->l);
    copyArray(info.multiplicity, rec->multiplicity);
    copyArray(info.twoTheta, rec->twoTheta);
    copyArray(info.d, rec->d);
    copyArray(info.angleFactor, rec->angleFactor);
    copyArray(info.f2, rec->f2);
    copyArray(info.intensity, rec->intensity);
    copyArray(info.intensityScaled, rec->intensityScaled);
    info.elementCount = rec->elementCount;
    copyArray(info.elements, rec->elements);
    copyArray(info.name, rec->name);
    copyArray(info.mineralName, rec->mineralName);
    return 0;
}

}  // namespace

bool installCoreCardFunction() {
    setCifCardFunction(coreCard);
    return true;
}

#else

bool installCoreCardFunction() { return false; }

#endif
