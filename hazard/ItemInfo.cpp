// Placeholder: replaced wholesale by its owner.
#include "hazard/ItemInfo.h"

namespace ulvek {

void LoadItemInfos(TItemInfoRecords& r, TBasicData*, int, bool, const RawUTF8&, int64_t) { r.clear(); }
void ItemInfosFromJSON(TItemInfoRecords& r, const RawUTF8&, int, bool, const RawUTF8&) { r.clear(); }
int AddItemInfo(TItemInfoRecords&, const RawUTF8&, const RawUTF8&, const RawUTF8&, int, int, const RawUTF8&) { return -1; }
void RefreshItemInfos(TItemInfoRecords&, const RawUTF8&, int) {}
void LoadStudyDossiers(TItemInfoRecords&) {}
void LoadAnnexInfo(TAnnexInfo& info, int64_t) { info = {}; }
void SetConcentration(TItemInfoRecord&, const RawUTF8&) {}
int IndexOfItemInfo(const TItemInfoRecords&, int64_t) { return -1; }
bool ItemInfoIsEmpty(const TItemInfoRecords&, int) { return true; }
bool DeleteItemInfo(TItemInfoRecords&, int64_t) { return false; }
void ClearItemInfos(TItemInfoRecords& r) { r.clear(); }
void SetItemInfoInClassification(TItemInfoRecords&, bool, int64_t) {}
void SortItemInfos(TItemInfoRecords&) {}
void MergeItemInfos(TItemInfoRecords&, const TItemInfoRecords&) {}
void SubtractItemInfos(TItemInfoRecords&, const TItemInfoRecords&) {}
RawUTF8 ConcentrationText(const TItemInfoRecord&, const RawUTF8&) { return {}; }
RawUTF8 ItemInfoName(const TItemInfoRecord&) { return {}; }
RawUTF8 ItemInfosToJSON(const TItemInfoRecords&) { return "[]"; }
RawUTF8 ItemInfoText(const TItemInfoRecords&, int, bool, bool) { return {}; }
QString ItemInfosText(const TItemInfoRecords&, int) { return {}; }
QString ItemInfoClassificationText(const TItemInfoRecords&, int, bool) { return {}; }
QString ItemInfoSourceCodes(const TItemInfoRecords&, int) { return {}; }
int IndexOfClassAndDanger(const TClassAndDangerRecords&, const RawUTF8&) { return -1; }
void AddClassAndDanger(TClassAndDangerRecords&, const RawUTF8&, const RawUTF8&, double, double, bool) {}
RawUTF8 ClassAndDangerText(const TClassAndDangerRecords&, double) { return {}; }
void HistoryCompositeText(THistoryRecord& r, const RawUTF8&, const RawUTF8&, const RawUTF8&, const RawUTF8&, TBasicData*) { r.Text.clear(); }
bool StudyIsEmpty(const TDossierStudy&) { return true; }
bool StudyResultIsEmpty(const TDossierStudyResult&) { return true; }

}  // namespace ulvek
