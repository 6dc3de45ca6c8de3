/*
 * Connects consent decisions and game events to a single attribution wrapper. Creation picks the
 * wrapper through type discovery, a consent update starts it or opts it out, and events are
 * forwarded only while consent is recorded. The recorded answer and isInit decide which path an
 * update takes.
 */
#include "sdk/modules/acquisition/AcquisitionModule.h"

#include "platform/AppEvents.h"
#include "platform/Discovery.h"
#include "sdk/core/CallConsent.h"
#include "sdk/core/AttributeListFinder.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TamsaSDKCore.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK::AcquisitionModule {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

BORER_REGISTER_TYPE(TamsaSDK::ModuleTemplate, TamsaSDK::AcquisitionModule::AcquisitionModule,
                    "TamsaSDK.AcquisitionModule.AcquisitionModule", 300);

void AcquisitionModule::Awake() {
  SetIdentifier("Acquisition");
  AssignAcquisitionSDK();
}

void AcquisitionModule::AssignAcquisitionSDK() {
  auto types = AttributeListFinder::GetAllDerivedTypes<AcquisitionSDK>();
  if (types.empty()) {
    TmLog::Log("No acquisition SDK detected", TmLogLevel::WARNING);
    return;
  }
  TmLog::Log(Concat("At least one acquisition SDK detected and number of acquisition = ", types.size()),
             TmLogLevel::DEBUG);
  for (const auto* type : types) {
    // Skips the abstract base, which cannot be instantiated. The loop returns after the first
    // other type, so discovery order decides which wrapper is used; if there is no other, the
    // pointer stays null.
    if (type->fullName == "TamsaSDK.AcquisitionModule.AcquisitionSDK") continue;
    TmLog::Log(Concat("Found ", type->fullName, ", instantiating it"), TmLogLevel::DEBUG);
    acquisitionSDK = type->Create();
    return;
  }
}

void AcquisitionModule::ConsentUpdate(bool status) {
  // Must precede the start attempt, because TryInializeSDK and InitializeSDK read the stored
  // answer rather than `status`. For example, refuse, grant, refuse first logs a warning, then
  // starts the wrapper, then opts it out.
  SetConsentStatut(status);
  RecordCallConsent(platform::kAttributionOutboxClient, status);
  TmLog::Log(Concat("Acquisition Module : Consent is ", status, " before SDK Initialisation"), TmLogLevel::INFOS);
  if (!isInit)
    TryInializeSDK();
  else if (!status && acquisitionSDK)
    acquisitionSDK->OptOutSDK();
}

void AcquisitionModule::TryInializeSDK() {
  TmLog::Log(Concat("Try Initialize Acquisition SDK : Consent Status = ", ConsentStatut()), TmLogLevel::DEBUG);
  if (ConsentStatut())
    InitializeSDK();
  else
    TmLog::Log("Acquisition SDK not initialize because module does not have consent", TmLogLevel::WARNING);
}

void AcquisitionModule::InitializeSDK() {
  if (!acquisitionSDK) {
    TmLog::Log("Acquisition Module initialization failed : AcquisitionSDK is null", TmLogLevel::WARNING);
    return;
  }
  TamsaSDKCore* c = core.get();
  // The holder must be set before InitSDK, where a wrapper may read its identifiers. This cannot
  // be done in Awake, since the core is still absent then.
  acquisitionSDK->SetIDHolder(c ? c->iDHolder.get() : nullptr);
  if (ConsentStatut()) {
    acquisitionSDK->InitSDK();
    isInit = true;
  }
  TmLog::Log("Acquisition Module is initialized", TmLogLevel::INFOS);
}

void AcquisitionModule::TrackEvent(const std::string& event_name, const std::optional<TextParameters>& paramater) {
  if (!acquisitionSDK) {
    TmLog::Log("Acquisition Module Tracking failed : AcquisitionSDK is null", TmLogLevel::WARNING);
    return;
  }
  // An event refused here is dropped, not queued, so a later grant does not send it.
  if (!ConsentStatut()) {
    TmLog::Log("Event not tracked because module does not have consent.", TmLogLevel::WARNING);
    return;
  }
  acquisitionSDK->TrackEvent(event_name, paramater);
}

}  // namespace TamsaSDK::AcquisitionModule
