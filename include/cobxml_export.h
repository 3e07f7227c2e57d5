/* Export and calling-convention macros of libcobxml. */
#ifndef COBXML_EXPORT_H
#define COBXML_EXPORT_H

#if defined(__GNUC__)
#define XD_EXPORT __attribute__((visibility("default")))
#else
#define XD_EXPORT
#endif

/* Callee-cleans-up convention of the XML PARSE wrapper: stdcall where the
   i386 ABI has it, the ordinary convention elsewhere. */
#if defined(__i386__) && defined(__GNUC__)
#define XD_STDCALL __attribute__((stdcall))
#else
#define XD_STDCALL
#endif

#ifdef __cplusplus
#define XD_EXTERN_C extern "C"
#define XD_BEGIN_DECLS extern "C" {
#define XD_END_DECLS }
#else
#define XD_EXTERN_C
#define XD_BEGIN_DECLS
#define XD_END_DECLS
#endif

#endif
