#include "host/com/invoke.h"

#include "host/com/com_error.h"
#include "host/com/scoped_variant.h"

namespace host::com {

Value InvokeDispid(IDispatch* object, DISPID id, CallKind kind, std::span<const Value> args,
                   Answer answer, VariantObjects& objects) {
  if (kind == CallKind::kPut && args.size() != 1) throw ErrorFrom(DISP_E_BADPARAMCOUNT);

  // IDispatch::Invoke takes its positional arguments last first.
  VariantArray arguments(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    ToVariant(args[i], &arguments[args.size() - 1 - i], objects);
  }

  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  WORD flags = DISPATCH_PROPERTYGET;
  switch (kind) {
    case CallKind::kGet:
      flags = DISPATCH_PROPERTYGET;
      break;
    case CallKind::kPut:
      // A property put names its value with DISPID_PROPERTYPUT; servers
      // reject it as a positional argument.
      flags = DISPATCH_PROPERTYPUT;
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
      break;
    case CallKind::kMethod:
      flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
      break;
  }

  ScopedVariant result;
  ExceptionInfo exception;
  UINT argument_error = 0;
  // A result nobody reads is not asked for: the server sends nothing, and a
  // call that has done its work is never failed over the kind of its answer.
  const bool wanted = kind != CallKind::kPut && answer == Answer::kUsed;
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                     wanted ? result.receive() : nullptr, exception.receive(), &argument_error);
  if (FAILED(hr)) throw ErrorFrom(hr, &exception);
  if (!wanted) return {};
  return FromVariant(result.get(), Reading::kResult, objects);
}

}  // namespace host::com
